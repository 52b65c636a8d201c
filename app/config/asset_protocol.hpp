#pragma once

// Answers the web view's requests to the app's own origin from the embedded front end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/asset_provider.hpp"
#include "app/config/content_policy.hpp"

namespace app {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::optional<std::string> content_policy;  // pages only: the completed policy
  std::string allow_origin;                   // the web view's own origin
  std::vector<std::uint8_t> body;
};

// `request` is the part of the URL after the app's origin ("/assets/x.js?v=1"). A path that is no
// file falls back, through "<p>.html" and "<p>/index.html", to the entry page, so the single-page
// front end's routes load it; only a table without "/index.html" answers 500. Nothing is cached.
AssetResponse resolve_asset(const AssetProvider& assets, std::string_view policy,
                            const ModificationSwitch& modification, std::string_view request);

}  // namespace app
