#pragma once

// The updater's reading of a release description, the JSON document its endpoint serves:
// {"version", "notes", "pub_date", "platforms": {"<platform>": {"url": https address of the
// program file, "signature": the signature file's text}}}. Nothing here touches the network, so
// any document a release host serves can be read through it alone.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/config/semver.hpp"

namespace app {

struct ReleaseOffer {
  std::string version;  // as the description writes it, less a leading "v"
  std::string url;
  std::string signature;
  std::optional<std::string> date;   // "pub_date"
  std::optional<std::string> notes;  // "notes"
  nlohmann::json description;        // the whole document
};

// The release the description offers for `platform` when it is newer than `current`; none when it
// is not newer; else the sentence that says why the description will not do.
std::expected<std::optional<ReleaseOffer>, std::string> read_release_description(std::string_view body,
                                                                                 const SemVer& current,
                                                                                 std::string_view platform);

}  // namespace app
