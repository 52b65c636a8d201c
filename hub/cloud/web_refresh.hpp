#pragma once

// The web app refresh: the channel names its current bundle version; when that is not the one in
// service, the hub fetches the bundle and its detached minisign signature, checks it with the
// updater key, unpacks it into a folder of its own under web/, switches web/current and puts the
// new bundle in service.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "hub/core/web_bundle.hpp"

namespace hub {

struct CloudContext;
class CloudHttpClient;

inline constexpr std::chrono::seconds web_refresh_timeout{180};  // per request
inline constexpr std::size_t web_bundle_max_bytes = 67'108'864;  // the archive: 64 MiB
inline constexpr std::size_t web_channel_text_cap = 65'536;      // latest.json and the signature
inline constexpr std::string_view web_bundle_file = "saltwhistler-web.tar.gz";
inline constexpr std::string_view web_signature_file = "saltwhistler-web.tar.gz.sig";

struct WebChannel {
  std::string url;          // without a trailing "/"; latest.json and v<version>/ below it
  std::string updater_key;  // base64 line of the minisign public key
};

WebChannel built_in_web_channel();

// The "version" string of latest.json, trimmed and parsed, written again as major.minor.patch;
// none for anything else.
std::optional<std::string> read_bundle_version(std::string_view latest_json);

// Whether the archive carries the updater key's signature (pre-hashed or legacy; the signature
// file may hold the minisign text or its base64 encoding).
std::expected<void, std::string> verify_bundle_signature(std::string_view updater_key, std::string_view archive,
                                                         std::string_view signature_file_text);

// One refresh against `channel` for the state base: none when there is nothing to do, the bundle
// now in service, or the sentence of the failure.
boost::asio::awaitable<std::expected<std::optional<InstalledWebApp>, std::string>> fetch_web_bundle(
    const CloudHttpClient& client, std::filesystem::path base, std::optional<std::string> installed_version,
    WebChannel channel);

// The refresh step of the update check: logs its outcome and puts a new bundle in service. False
// only when its HTTP client could not be built.
boost::asio::awaitable<bool> refresh_web_bundle(CloudContext& ctx, const WebChannel& channel);

}  // namespace hub
