#pragma once

// The content security policy sent with every page of the app's own origin, and its completion
// per response: a fresh nonce for each placeholder in the page, and the script hashes of the
// embedded front end.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Written into the page's inline elements by the front end's build; the shell fills them in.
inline constexpr std::string_view SCRIPT_NONCE_PLACEHOLDER = "__OVIK_SCRIPT_NONCE__";
inline constexpr std::string_view STYLE_NONCE_PLACEHOLDER = "__OVIK_STYLE_NONCE__";

enum class HashKind { script, style };

// One hash source of the policy: "'sha256-" + base64 of the digest + "'".
struct CspHash {
  HashKind kind;
  std::string_view source;
  friend bool operator==(const CspHash&, const CspHash&) = default;
};

// Which directives completion may change: every one (the flag), or all but the ones listed.
struct ModificationSwitch {
  bool allow = true;
  std::vector<std::string> keep;  // directives left as configured, when `allow` is true
  bool allows(std::string_view directive) const;
  friend bool operator==(const ModificationSwitch&, const ModificationSwitch&) = default;
};

// The product's own endpoints that the front end reaches directly (build settings).
struct ProductEndpoints {
  std::string auth;    // sign-in, an https origin
  std::string api;     // the product's API; its websocket twin is allowed too
  std::string update;  // the update endpoint's origin
  // The release description on the update endpoint: ".../stable/latest.json".
  std::string release_description;
};

// The built-in endpoints of this build.
ProductEndpoints product_endpoints();

// The configured policy: eight directives, "; " between them, sources separated by spaces.
std::string content_policy_text(const ProductEndpoints& endpoints);

// Eight bytes of the system's cryptographic random source, as one number.
std::uint64_t system_nonce();

struct CompletedPage {
  std::string page;    // the page text with its placeholders filled in
  std::string policy;  // the policy to send with it
};

// Fills each nonce placeholder of `page` with its own fresh nonce and lists the nonces, then the
// hashes of their kind, in script-src and style-src (where the switch allows a change). A
// directive with no placeholder in the page and no hash of its kind stays as configured. The page
// is read as UTF-8, invalid sequences replaced.
CompletedPage complete_page_policy(std::string_view policy, const ModificationSwitch& modification,
                                   std::string_view page, std::span<const CspHash> hashes,
                                   const std::function<std::uint64_t()>& nonce = system_nonce);

}  // namespace app
