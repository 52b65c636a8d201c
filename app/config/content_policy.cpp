/*
 * Builds the configured content security policy and adapts it to each page. content_policy_text
 * assembles the directives from fixed sources and the build's endpoints. complete_page_policy
 * splits a policy, writes fresh nonces into the page, adds the same nonces and the given hashes to
 * the matching directives, and joins the result again. The returned page and policy belong
 * together: sent with another page's policy, the nonces would not match.
 */
#include "app/config/content_policy.hpp"

#include <sys/random.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "app/config/app_origin.hpp"
#include "common/utf8_text.hpp"

// The endpoints are build settings (app/CMakeLists.txt).
#if !defined(OVIK_APP_AUTH_ENDPOINT) || !defined(OVIK_APP_API_ENDPOINT) || !defined(OVIK_APP_UPDATE_ENDPOINT) || \
    !defined(OVIK_APP_RELEASE_DESCRIPTION)
#error "the product's endpoints are build settings"
#endif

namespace app {
namespace {

using Directive = std::vector<std::string>;  // the name, then its sources

// Blank parts are dropped, so each directive returned has at least its name and d[0] can be read
// without a check. "a b; ;c" gives {a, b} and {c}.
std::vector<Directive> split_policy(std::string_view policy) {
  std::vector<Directive> out;
  std::size_t start = 0;
  // At the last part, end is the policy's size and start becomes one more, which ends the loop; an
  // empty policy takes one round and yields nothing.
  while (start <= policy.size()) {
    auto end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    Directive words;
    auto part = policy.substr(start, end - start);
    std::size_t i = 0;
    while (i < part.size()) {
      while (i < part.size() && (part[i] == ' ' || part[i] == '\t' || part[i] == '\n' || part[i] == '\r')) ++i;
      auto j = i;
      while (j < part.size() && part[j] != ' ' && part[j] != '\t' && part[j] != '\n' && part[j] != '\r') ++j;
      // Trailing blanks leave i and j equal at the end of the part, and no empty word may be
      // stored for them.
      if (j > i) words.emplace_back(part.substr(i, j - i));
      i = j;
    }
    if (!words.empty()) out.push_back(std::move(words));
    start = end + 1;
  }
  return out;
}

std::string join_policy(const std::vector<Directive>& directives) {
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    for (std::size_t i = 0; i < d.size(); ++i) {
      if (i) out += ' ';
      out += d[i];
    }
  }
  return out;
}

std::string websocket_twin(std::string_view origin) {
  if (origin.starts_with("https:")) return "wss:" + std::string(origin.substr(6));
  if (origin.starts_with("http:")) return "ws:" + std::string(origin.substr(5));
  return std::string(origin);
}

}  // namespace

bool ModificationSwitch::allows(std::string_view directive) const {
  // With allow false, every directive is refused and the keep list has no effect.
  return allow && std::find(keep.begin(), keep.end(), directive) == keep.end();
}

ProductEndpoints product_endpoints() {
  return {OVIK_APP_AUTH_ENDPOINT, OVIK_APP_API_ENDPOINT, OVIK_APP_UPDATE_ENDPOINT, OVIK_APP_RELEASE_DESCRIPTION};
}

std::string content_policy_text(const ProductEndpoints& endpoints) {
  // The first string of each entry is the directive's name, which complete_page_policy searches
  // for later.
  const std::vector<Directive> directives = {
      {"default-src", "'self'"},
      {"img-src", "'self'", "asset:", std::string(asset_origin), "data:", "blob:", "https:"},
      {"style-src", "'self'", "'unsafe-inline'", "https://fonts.googleapis.com"},
      {"script-src", "'self'"},
      {"font-src", "'self'", "data:", "https://fonts.gstatic.com"},
      {"connect-src",
       "'self'",
       "ipc:",
       std::string(ipc_origin),
       "https://tiles.openfreemap.org",
       "https://tile.openstreetmap.org",
       "https://tiles.openseamap.org",
       "https://gis.charttools.noaa.gov",
       "https://basemap.nationalmap.gov",
       "https://ienccloud.us",
       "https://gis.ngdc.noaa.gov",
       "https://encdirect.noaa.gov",
       "https://photon.komoot.io",
       "https://*.googleapis.com",
       "https://*.google.com",
       "https://securetoken.googleapis.com",
       "https://*.firebaseio.com",
       "wss://*.firebaseio.com",
       endpoints.auth,
       endpoints.api,
       websocket_twin(endpoints.api),
       endpoints.update},
      {"frame-src", "'self'", endpoints.auth, "https://*.firebaseapp.com", "https://accounts.google.com",
       "https://*.google.com"},
      {"worker-src", "'self'", "blob:"},
  };
  return join_policy(directives);
}

std::uint64_t system_nonce() {
  std::uint64_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from the bytes already received until all eight are filled.
  while (got < sizeof value) {
    auto n = ::getrandom(bytes + got, sizeof value - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Without randomness no nonce can be trusted; this is not a state to serve pages in.
      throw std::runtime_error(fmt::format("the system's random source failed: {}", std::strerror(errno)));
    }
    got += static_cast<std::size_t>(n);
  }
  return value;
}

CompletedPage complete_page_policy(std::string_view policy, const ModificationSwitch& modification,
                                   std::string_view page, std::span<const CspHash> hashes,
                                   const std::function<std::uint64_t()>& nonce) {
  // The policy starts as an exact copy and is replaced only after a change, so an untouched policy
  // keeps its original spacing.
  CompletedPage out{common::decode_utf8_lossy(page), std::string(policy)};
  auto directives = split_policy(policy);
  bool changed = false;

  struct Kind {
    std::string_view directive, placeholder;
    HashKind kind;
  };
  for (const Kind& k : {Kind{"script-src", SCRIPT_NONCE_PLACEHOLDER, HashKind::script},
                        Kind{"style-src", STYLE_NONCE_PLACEHOLDER, HashKind::style}}) {
    // A directive the switch holds back is skipped entirely: its placeholders stay in the page as
    // well.
    if (!modification.allows(k.directive)) continue;
    std::vector<std::uint64_t> nonces;
    std::string filled;
    std::size_t from = 0;
    // Copies the text between placeholders and puts a new number in place of each one, continuing
    // after the last match. Two script placeholders therefore get two nonces, both listed in
    // script-src.
    for (auto at = out.page.find(k.placeholder); at != std::string::npos; at = out.page.find(k.placeholder, from)) {
      filled.append(out.page, from, at - from);
      nonces.push_back(nonce());
      filled += fmt::format("{}", nonces.back());
      from = at + k.placeholder.size();
    }
    if (!nonces.empty()) {
      // Adds the text after the last placeholder; without it the page would be cut off there.
      filled.append(out.page, from);
      out.page = std::move(filled);
    }
    std::vector<std::string_view> kind_hashes;
    for (const auto& h : hashes) {
      if (h.kind == k.kind) kind_hashes.push_back(h.source);
    }
    // Leaving the directive alone matters for style-src: browsers ignore 'unsafe-inline' once a
    // nonce or hash is listed, so adding either would block inline styles that carry neither.
    if (nonces.empty() && kind_hashes.empty()) continue;

    auto it =
        std::find_if(directives.begin(), directives.end(), [&](const Directive& d) { return d[0] == k.directive; });
    if (it == directives.end()) {
      directives.push_back({std::string(k.directive)});
      // The push_back may have moved the vector's storage, so the iterator is taken anew.
      it = directives.end() - 1;
    }
    // A newly added directive replaces the default-src fallback for its kind, so the page's own
    // origin has to be named in it. The search starts after the directive's name.
    if (std::find(it->begin() + 1, it->end(), "'self'") == it->end()) it->push_back("'self'");
    // With nonce 7 and one hash, "script-src 'self'" becomes "script-src 'self' 'nonce-7'"
    // followed by the hash source, which already carries its quotes.
    for (auto n : nonces) it->push_back(fmt::format("'nonce-{}'", n));
    for (auto h : kind_hashes) it->emplace_back(h);
    changed = true;
  }
  if (changed) out.policy = join_policy(directives);
  return out;
}

}  // namespace app
