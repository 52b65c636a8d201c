/*
 * Turns the request part of an app URL into a complete response from the embedded asset table. The
 * path is cut, trimmed and decoded, then tried under up to four keys until one is found. A page
 * goes through the policy step, which yields both its body and its policy; other files are moved
 * out as they are.
 */
#include "app/config/asset_protocol.hpp"

#include <fmt/format.h>

#include "app/base/app_log.hpp"
#include "app/config/app_origin.hpp"
#include "app/config/content_type.hpp"
#include "app/native/whatwg_url.hpp"
#include "common/utf8_text.hpp"

namespace app {

AssetResponse resolve_asset(const AssetProvider& assets, std::string_view policy,
                            const ModificationSwitch& modification, std::string_view request) {
  // Cutting comes before decoding, so an encoded "%3F" stays part of the path instead of starting
  // a query.
  auto path = request.substr(0, request.find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string p = common::decode_utf8_lossy(native::percent_decode(path));
  // Removes one slash only: "//sw.js" becomes "/sw.js" and is looked up as "//sw.js".
  if (p.starts_with('/')) p.erase(0, 1);
  if (p.empty()) p = "index.html";

  // Keys are exact paths of the table, so a "." or ".." segment or a doubled "/" simply finds no
  // file: nothing outside the table is ever reachable.
  std::string key = "/" + p;
  auto found = assets.get(key);
  if (!found) {
    key = "/" + p + ".html";
    app_log(LogLevel::debug, fmt::format("Asset `{}` not found; fallback to {}", p, key.substr(1)));
    found = assets.get(key);
  }
  if (!found) {
    key = "/" + p + "/index.html";
    app_log(LogLevel::debug, fmt::format("Asset `{}` not found; fallback to {}", p, key.substr(1)));
    found = assets.get(key);
  }
  if (!found) {
    key = "/index.html";
    app_log(LogLevel::debug, fmt::format("Asset `{}` not found; fallback to index.html", p));
    found = assets.get(key);
  }

  AssetResponse response;
  response.allow_origin = std::string(app_origin);
  if (!found) {
    app_log(LogLevel::error, fmt::format("Asset `{}` not found, and neither is index.html", p));
    response.status = 500;
    response.content_type = "text/plain";
    return response;
  }

  response.content_type = std::string(asset_content_type(*found, p));
  // The key that matched decides this, not the request: "/about" is served from "/about.html" and
  // gets a policy.
  if (key.ends_with(".html")) {
    std::string_view text(reinterpret_cast<const char*>(found->data()), found->size());
    auto completed = complete_page_policy(policy, modification, text, assets.page_hashes(key));
    response.body.assign(completed.page.begin(), completed.page.end());
    response.content_policy = std::move(completed.policy);
  } else {
    response.body = std::move(*found);
  }
  return response;
}

}  // namespace app
