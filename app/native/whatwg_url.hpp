#pragma once

// URLs read the way browsers read them (the WHATWG URL Standard's basic parser, without a base):
// the page hands the LAN proxy URLs it built for the browser, so the proxy must agree with the
// browser on which host and port a URL names, IPv4 hosts in hex, octal or short forms included.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/native/lan_address.hpp"

namespace app::native {

struct UrlIpv6 {
  std::array<std::uint16_t, 8> pieces{};
};

// The host of a URL: a domain (lower-cased ASCII), an IPv4 address, an IPv6 address, an opaque
// host (a non-special scheme's), or the empty host (file URLs).
struct UrlHost {
  enum class Kind { domain, ipv4, ipv6, opaque, empty };
  Kind kind = Kind::empty;
  std::string text;  // domain or opaque host
  Ipv4Octets ipv4{};
  UrlIpv6 ipv6{};

  std::string serialize() const;  // dotted decimal, [compressed IPv6], or the text
};

struct WhatwgUrl {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;  // both percent-encoded as in the URL
  std::optional<UrlHost> host;
  std::optional<std::uint16_t> port;  // none when absent or the scheme's default
  bool opaque_path = false;
  std::vector<std::string> path;  // segments; an opaque path is its one item
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool special() const;
  // The port, or the scheme's default (80 for http); none for a scheme without one.
  std::optional<std::uint16_t> port_or_default() const;
  std::string serialize(bool with_userinfo = true, bool with_fragment = true) const;
  std::string path_and_query() const;  // the path serialized, then "?query"
};

// The parsed URL, or the parser's reason: "empty host", "invalid international domain name",
// "invalid port number", "invalid IPv4 address", "invalid IPv6 address", "invalid domain
// character" or "relative URL without a base".
std::expected<WhatwgUrl, std::string> parse_whatwg_url(std::string_view input);

// Percent-decoding of a URL component's text into bytes; escapes that are not two hex digits stay.
std::string percent_decode(std::string_view text);

}  // namespace app::native
