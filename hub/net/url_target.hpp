#pragma once

// Where an address points, as far as connecting to it needs: the one reading of a URL for the
// LAN client and the cloud link alike.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/url/scheme.hpp>

namespace hub {

struct BasicAuth {
  std::string username;
  std::string password;
};

struct UrlTarget {
  bool tls = false;
  bool host_is_name = false;
  std::string host;         // without IPv6 brackets, for connecting and SNI
  std::string host_header;  // as written in the address, port included
  std::uint16_t port = 0;
  std::string target;  // path and query
  std::optional<BasicAuth> userinfo;
};

// What a caller accepts: its schemes (https and wss mean TLS, on 443 by default; the others 80),
// and whether an address with an empty host is refused.
struct UrlTargetRule {
  std::span<const boost::urls::scheme> schemes;
  bool host_required = false;
};

// The target, or none for an address that is not a URL, uses another scheme, has no usable host
// or names port 0.
std::optional<UrlTarget> parse_url_target(std::string_view url, const UrlTargetRule& rule);

// A host text that may go into a LAN device's address (a valve gateway's, a sensor's): a host name
// or IPv4 address of ASCII letters, digits, "-" and ".", optionally followed by ":" and a port of
// 1 to 65535. Anything else (white space, line breaks, "/", "@", a second ":") could change what
// the request says or where it goes.
bool is_lan_host_text(std::string_view host);

}  // namespace hub
