/*
 * Reads a full URL into the parts a connection needs, and separately judges bare host text.
 * parse_url_target leaves the syntax to Boost.URL, then applies the caller's scheme and host rules
 * and fills in default port and path. is_lan_host_text scans the characters itself.
 */
#include "hub/net/url_target.hpp"

#include <algorithm>

#include <boost/url/parse.hpp>

#include "hub/core/numbers.hpp"

namespace hub {
namespace urls = boost::urls;

std::optional<UrlTarget> parse_url_target(std::string_view url, const UrlTargetRule& rule) {
  const auto parsed = urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  const urls::url_view& u = *parsed;
  const auto scheme = u.scheme_id();
  if (std::find(rule.schemes.begin(), rule.schemes.end(), scheme) == rule.schemes.end()) return std::nullopt;
  UrlTarget t;
  t.tls = scheme == urls::scheme::https || scheme == urls::scheme::wss;
  switch (u.host_type()) {
    case urls::host_type::ipv4:
    case urls::host_type::ipv6:
      t.host = u.host_address();
      break;
    case urls::host_type::name:
      t.host = u.host_address();
      t.host_is_name = true;
      break;
    // An address with no authority part ends here, even when the rule does not require a host.
    default:
      return std::nullopt;
  }
  if (rule.host_required && t.host.empty()) return std::nullopt;
  t.port = t.tls ? 443 : 80;
  if (u.has_port() && !u.port().empty()) {
    // Boost.URL also gives 0 for a port too large for 16 bits, so :70000 is refused like :0.
    if (u.port_number() == 0) return std::nullopt;
    t.port = u.port_number();
  }
  t.host_header = u.encoded_host_and_port();
  t.target = u.encoded_target();
  if (t.target.empty() || t.target.front() != '/') t.target.insert(0, "/");
  if (u.has_userinfo()) t.userinfo = BasicAuth{u.user(), u.password()};
  return t;
}

bool is_lan_host_text(std::string_view host) {
  const auto colon = host.find(':');
  const std::string_view name = host.substr(0, colon);
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  if (colon == std::string_view::npos) return true;
  const std::string_view port = host.substr(colon + 1);
  // Five digits reach at most 99999, which fits 32 bits and leaves the range check to decide.
  if (port.empty() || port.size() > 5) return false;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
  }
  const auto number = parse_integer<std::uint32_t>(port);
  return number && *number >= 1 && *number <= 65535;
}

}  // namespace hub
