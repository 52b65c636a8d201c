/*
 * Brings the web app on disk and in memory up to the version the channel names. refresh_web_bundle
 * copies the version in service out of the context, lets fetch_web_bundle do the network and disk
 * work without holding the record, then stores the result and logs it. fetch_web_bundle stops at
 * the first step that fails and returns a sentence for the log. Its order is fixed: version,
 * signature, archive, check, install, so a downloaded archive is not unpacked before its signature
 * has been verified. An answer of none means there was nothing to do.
 */
#include "hub/cloud/web_refresh.hpp"

#include <sys/stat.h>

#include <utility>

#include <fmt/format.h>
#include <boost/beast/http/status.hpp>
#include <nlohmann/json.hpp>

#include "common/utf8_text.hpp"
#include "hub/built_in_addresses.hpp"
#include "hub/cloud/cloud_context.hpp"
#include "hub/cloud/cloud_http.hpp"
#include "hub/cloud/release_fetch.hpp"
#include "hub/cloud/update_versions.hpp"
#include "hub/cloud/updater_signature.hpp"
#include "hub/cloud/web_bundle_install.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/text.hpp"
#include "hub/net/peer_json.hpp"

namespace hub {
namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

using Refresh = std::expected<std::optional<InstalledWebApp>, std::string>;

// Only for messages; the address is built apart from it in fetch_web_bundle.
constexpr std::string_view latest_name = "stable/latest.json";
constexpr std::string_view not_text = "the answer is not UTF-8 text";

// "404 Not Found": the status with its standard reason phrase, when it has one.
std::string status_text(unsigned status) {
  // Beast gives "<unknown-status>" for a code it does not know, so 599 comes out as the bare
  // number.
  const auto reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
  if (reason.empty() || reason == "<unknown-status>") return std::to_string(status);
  return fmt::format("{} {}", status, std::string_view(reason.data(), reason.size()));
}

bool ok_status(unsigned status) {
  return status >= 200 && status <= 299;
}

// lstat, so a link of that name does not count as a page. A missing folder or file gives false,
// which leads to a normal download.
bool index_already_unpacked(const fs::path& folder) {
  struct stat st {};
  return ::lstat((folder / "index.html").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

WebChannel built_in_web_channel() {
  return {std::string(web_channel_url), std::string(updater_public_key)};
}

// The result becomes part of a folder name and a URL, so it is rebuilt from the three parsed
// numbers and not copied from the answer: " v1.02.3 " gives "1.2.3". That also lets it be compared
// as text with the installed version.
std::optional<std::string> read_bundle_version(std::string_view latest_json) {
  const auto doc = parse_peer_json(latest_json);
  if (!doc.is_object()) return std::nullopt;
  const auto member = doc.find("version");
  if (member == doc.end() || !member->is_string()) return std::nullopt;
  const auto parsed = parse_version(trim_unicode(member->get_ref<const std::string&>()));
  if (!parsed) return std::nullopt;
  return fmt::format("{}.{}.{}", (*parsed)[0], (*parsed)[1], (*parsed)[2]);
}

std::expected<void, std::string> verify_bundle_signature(std::string_view updater_key, std::string_view archive,
                                                         std::string_view signature_file_text) {
  return verify_updater_signature(updater_key, archive, signature_file_text);
}

// The coroutine keeps its own copies of base, installed version and channel across its
// suspensions; client is a reference and must outlive it.
asio::awaitable<Refresh> fetch_web_bundle(const CloudHttpClient& client, fs::path base,
                                          std::optional<std::string> installed_version, WebChannel channel) {
  std::string latest_url = channel.url + "/latest.json";
  const auto latest = co_await fetch_release_file(client, std::move(latest_url), web_channel_text_cap);
  if (!latest) co_return std::unexpected(fmt::format("{}: {}", latest_name, latest.error().message));
  // A response with an error status still counts as fetched, so the status is tested apart from
  // the transport failure above.
  if (!ok_status(latest->response.status)) {
    co_return std::unexpected(fmt::format("{} -> HTTP {}", latest_name, status_text(latest->response.status)));
  }
  if (!common::is_valid_utf8(latest->response.body))
    co_return std::unexpected(fmt::format("{}: {}", latest_name, not_text));
  const auto version = read_bundle_version(latest->response.body);
  if (!version) co_return std::unexpected(fmt::format("{} names no usable version", latest_name));

  // An empty optional never equals a string, so a hub with no bundle goes on. Any other version
  // counts as new, a lower one too.
  if (installed_version == *version) co_return std::nullopt;

  // Unpacked by an earlier pass that could not switch the marker: put it in service as it is.
  if (index_already_unpacked(base / "web" / *version)) {
    if (auto marked = write_bundle_marker(base, *version); !marked) co_return std::unexpected(marked.error());
    co_return installed_web_bundle(base);
  }

  const std::string folder = channel.url + "/v" + *version + "/";
  std::string signature_url = folder + std::string(web_signature_file);
  // The small signature goes first: if it is missing, the pass ends before up to 64 MiB are
  // downloaded.
  const auto signature = co_await fetch_release_file(client, std::move(signature_url), web_channel_text_cap);
  if (!signature) co_return std::unexpected(fmt::format("{}: {}", web_signature_file, signature.error().message));
  if (!ok_status(signature->response.status)) {
    co_return std::unexpected(fmt::format("app release {} has no signed web bundle on the CDN ({} -> HTTP {})",
                                          *version, web_signature_file, status_text(signature->response.status)));
  }
  if (!common::is_valid_utf8(signature->response.body)) {
    co_return std::unexpected(fmt::format("{}: {}", web_signature_file, not_text));
  }

  std::string archive_url = folder + std::string(web_bundle_file);
  const auto archive = co_await fetch_release_file(client, std::move(archive_url), web_bundle_max_bytes);
  if (!archive) {
    const auto& failure = archive.error();
    if (failure.too_large && failure.declared_length) {
      co_return std::unexpected(fmt::format("{} is {} bytes — refusing anything over {}", web_bundle_file,
                                            *failure.declared_length, web_bundle_max_bytes));
    }
    if (failure.too_large) {
      // No length was declared: the download stops at the cap rather than read on to count it.
      co_return std::unexpected(fmt::format("{} is more than {} bytes — refusing anything over {}", web_bundle_file,
                                            web_bundle_max_bytes, web_bundle_max_bytes));
    }
    co_return std::unexpected(fmt::format("{}: {}", web_bundle_file, failure.message));
  }
  if (!ok_status(archive->response.status)) {
    co_return std::unexpected(fmt::format("{} -> HTTP {}", web_bundle_file, status_text(archive->response.status)));
  }

  const std::string& bytes = archive->response.body;
  // The signature covers the compressed bytes as received, so they are checked before the unpacker
  // sees them.
  if (auto verdict = verify_bundle_signature(channel.updater_key, bytes, signature->response.body); !verdict) {
    co_return std::unexpected(verdict.error());
  }
  auto installed = install_web_bundle(base, *version, bytes);
  if (!installed) co_return std::unexpected(installed.error());
  co_return std::move(*installed);
}

asio::awaitable<bool> refresh_web_bundle(CloudContext& ctx, const WebChannel& channel) {
  std::optional<std::string> installed_version;
  {
    // The block ends the read access before the downloads, which may take minutes; held on, it
    // would be in the way of the write access asked for below.
    auto installed = co_await ctx.web_version.read();
    if (*installed) installed_version = (*installed)->version;
  }
  auto client = make_cloud_http_client(web_refresh_timeout, web_bundle_max_bytes);
  if (!client) co_return false;

  auto outcome = co_await fetch_web_bundle(*client, ctx.state_base, std::move(installed_version), channel);
  if (!outcome) {
    log_line(fmt::format("hub: web app not refreshed - {}", outcome.error()));
    co_return true;
  }
  if (!*outcome) co_return true;
  // Copied now, as the record may be moved away before the log line needs it.
  const std::string version = (*outcome)->version;
  {
    // While the owner has the web UI turned off the context holds no record; turning it back on
    // loads the bundle now named by web/current.
    auto installed = co_await ctx.web_version.write();
    if (!ctx.web_ui_disabled.load()) *installed = std::move(*outcome);
  }
  // Only once the routes serve it: a request that follows this line gets the new app.
  log_line(fmt::format("hub: web app {} in service from the latest app release", version));
  co_return true;
}

}  // namespace hub
