/*
 * Parses an absolute URL the way browsers do and writes it back in normal form. parse_whatwg_url
 * turns the text into code points and runs a state machine over them; parts collect in a buffer
 * and are percent-encoded into the WhatwgUrl, and parse_host turns the host's text into an IPv4 or
 * IPv6 address, an ASCII domain or an opaque host. The schemes http, https, ws, wss, ftp and file
 * are "special": they accept backslashes as slashes and get the strict host rules. There is no
 * base URL, so a relative reference fails. Failures are returned as short texts, not thrown.
 */
#include "app/native/whatwg_url.hpp"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "common/utf8_text.hpp"

namespace app::native {
namespace {

using Fail = std::unexpected<std::string>;
constexpr std::string_view empty_host = "empty host";
constexpr std::string_view bad_idn = "invalid international domain name";
constexpr std::string_view bad_port = "invalid port number";
constexpr std::string_view bad_ipv4 = "invalid IPv4 address";
constexpr std::string_view bad_ipv6 = "invalid IPv6 address";
constexpr std::string_view bad_char = "invalid domain character";
constexpr std::string_view no_base = "relative URL without a base";

// Lies beyond the last code point, U+10FFFF, so no character of the input can be mistaken for the
// end.
constexpr char32_t eof = 0xFFFFFFFF;

bool is_alpha(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char32_t c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char32_t c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char32_t ascii_lower(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}
// The caller must have checked is_hex; any other character gives a meaningless number.
int hex_value(char32_t c) {
  if (is_digit(c)) return static_cast<int>(c - '0');
  return static_cast<int>(ascii_lower(c) - 'a' + 10);
}

std::u32string to_code_points(std::string_view text) {
  // Lossy decoding comes first so that the loop can trust the lead bytes and read the following
  // ones without bounds checks.
  const std::string valid = common::decode_utf8_lossy(text);
  std::u32string out;
  for (std::size_t i = 0; i < valid.size();) {
    const auto b = static_cast<unsigned char>(valid[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The lead byte's payload bits start the value and each further byte adds six: E2 82 AC gives
    // 0x02, then 0x82, then 0x20AC.
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    out += cp;
    i += n;
  }
  return out;
}

std::string to_utf8(std::u32string_view cps) {
  std::string out;
  for (char32_t c : cps) common::append_utf8(out, c);
  return out;
}

// The percent-encode sets, each a superset of the one before.
enum class EncodeSet { c0, fragment, query, special_query, path, userinfo };

bool in_set(char32_t c, EncodeSet set) {
  // Controls and everything past "~" are encoded in every set, so the cases below need to list
  // printable ASCII only.
  if (c <= 0x1F || c > 0x7E) return true;
  const auto any_of = [c](std::u32string_view chars) { return chars.find(c) != std::u32string_view::npos; };
  switch (set) {
    case EncodeSet::c0:
      return false;
    case EncodeSet::fragment:
      return any_of(U" \"<>`");
    case EncodeSet::query:
      return any_of(U" \"#<>");
    case EncodeSet::special_query:
      return any_of(U" \"#<>'");
    case EncodeSet::path:
      return any_of(U" \"#<>?`{}");
    case EncodeSet::userinfo:
      return any_of(U" \"#<>?`{}/:;=@[\\]^|");
  }
  return false;
}

// Encodes the UTF-8 bytes one by one, so U+00E9 becomes %C3%A9. "%" is in none of the sets, so
// escapes already in the input pass through and are not encoded twice.
void percent_encode(std::string& out, char32_t c, EncodeSet set) {
  if (!in_set(c, set)) {
    out += static_cast<char>(c);
    return;
  }
  std::string bytes;
  common::append_utf8(bytes, c);
  for (unsigned char b : bytes) out += fmt::format("%{:02X}", b);
}

std::string encode_all(std::u32string_view cps, EncodeSet set) {
  std::string out;
  for (char32_t c : cps) percent_encode(out, c, set);
  return out;
}

// "file" is special but has no default port, so it falls through to none.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool forbidden_host_code_point(char32_t c) {
  // The length is given because the text begins with a NUL, at which a plain literal would end.
  return std::u32string_view(U"\0\t\n\r #/:<>?@[\\]^|", 17).find(c) != std::u32string_view::npos;
}
// Adds "%" because a domain has been percent-decoded by now, so one that is left was not a valid
// escape or was itself escaped.
bool forbidden_domain_code_point(char32_t c) {
  return forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// --- IPv4

// A number of an IPv4 host part (decimal, 0x hex or 0 octal); values past 2^32 stay past it.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  // A bare "0x" leaves no digits and counts as 0. A single "0" is too short for either prefix and
  // stays decimal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : part) {
    unsigned digit;
    if (radix == 16 && is_hex(static_cast<unsigned char>(c))) {
      digit = static_cast<unsigned>(hex_value(static_cast<unsigned char>(c)));
    } else if (c >= '0' && c <= '9' && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    // Capping at 2^40 keeps a long run of digits from wrapping round to a small number, while the
    // result is still too large for every check in parse_ipv4_host.
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t(1) << 40);
  }
  return value;
}

// Gives at least one part, and empty parts are kept: "a..b" has three and an empty text has one,
// so back() is valid for callers.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  // One trailing dot is ignored, so "1.2.3.4." still counts as an address.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  // All digits is enough even when the number is invalid: "09" is bad octal, but its host must
  // then fail as an IPv4 address and not pass as a domain.
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  return ipv4_number(last).has_value();
}

std::expected<Ipv4Octets, std::string> parse_ipv4_host(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return Fail(std::string(bad_ipv4));
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return Fail(std::string(bad_ipv4));
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return Fail(std::string(bad_ipv4));
  }
  // The last number fills all the bytes that the others leave. With two numbers it may use three
  // bytes, so the limit is 2^24.
  if (numbers.back() >= (std::uint64_t(1) << (8 * (5 - numbers.size())))) return Fail(std::string(bad_ipv4));
  std::uint64_t value = numbers.back();
  // The earlier numbers take the top bytes in order: "127.1" is 1 + (127 << 24) = 0x7F000001,
  // which is 127.0.0.1.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) value += numbers[i] << (8 * (3 - i));
  return Ipv4Octets{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                    static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// --- IPv6

std::expected<UrlIpv6, std::string> parse_ipv6_host(std::u32string_view input) {
  const Fail fail{std::string(bad_ipv6)};
  UrlIpv6 address;
  auto& pieces = address.pieces;
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : eof; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail;
    p += 2;
    // Counts one piece for the "::" and remembers where the pieces after it begin.
    compress = ++piece;
  }
  while (at(p) != eof) {
    if (piece == 8) return fail;
    if (at(p) == ':') {
      // A second "::" would leave it open how many zeros each stands for.
      if (compress) return fail;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail;
      // The digits were read as hex but belong to a dotted IPv4 tail, so p goes back to read them
      // again as decimal.
      p -= length;
      // The tail fills two pieces, so at most six may come before it.
      if (piece > 6) return fail;
      unsigned numbers_seen = 0;
      while (at(p) != eof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail;
          }
        }
        if (!is_digit(at(p))) return fail;
        while (is_digit(at(p))) {
          const unsigned number = at(p) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return fail;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return fail;
          ++p;
        }
        // Two decimal numbers share a piece: 192 and 168 give 192 * 0x100 + 168 = 0xC0A8.
        pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon at the end promises a piece that does not come.
      if (at(p) == eof) return fail;
    } else if (at(p) != eof) {
      return fail;
    }
    pieces[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces read after the "::" to the end, last one first. For "::1" piece is 2 and
    // compress 1, so one swap exchanges pieces 1 and 7 and leaves the 1 in the last place.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(pieces[piece], pieces[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail;
  }
  return address;
}

// --- domains

// The domain in ASCII by UTS #46 processing as browsers do it (non-transitional, no STD3 rules):
// plain ASCII is only lower-cased; anything else, and every Punycode label, goes through the
// system's IDNA library, which also checks the labels.
std::expected<std::string, std::string> domain_to_ascii(const std::string& domain) {
  std::string lower;
  bool plain = true;
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) plain = false;
    lower += static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  }
  if (plain) {
    bool punycode = false;
    // A Punycode label is ASCII but still has to be checked by the library, so it ends the
    // shortcut.
    for (auto label : split_dots(lower)) punycode = punycode || label.starts_with("xn--");
    if (!punycode) {
      if (lower.empty()) return Fail(std::string(bad_idn));
      return lower;
    }
  }
  char* out = nullptr;
  const int rc = idn2_to_ascii_8z(domain.c_str(), &out, IDN2_NONTRANSITIONAL);
  // Takes ownership before the result is tested, so the library's memory is released on every
  // return below.
  std::unique_ptr<char, decltype(&idn2_free)> owned(out, idn2_free);
  if (rc != IDN2_OK || !out || !*out) return Fail(std::string(bad_idn));
  std::string ascii(out);
  // The library refuses nothing it maps to ASCII; a Punycode label must also read back.
  if (plain) {
    char* back = nullptr;
    const int back_rc = idn2_to_unicode_8z8z(ascii.c_str(), &back, 0);
    std::unique_ptr<char, decltype(&idn2_free)> owned_back(back, idn2_free);
    if (back_rc != IDN2_OK) return Fail(std::string(bad_idn));
  }
  return ascii;
}

// Expects the host without its port. With not_special set the text is kept opaque: no
// percent-decoding, no IDNA and no IPv4 reading.
std::expected<UrlHost, std::string> parse_host(std::u32string_view input, bool not_special) {
  if (!input.empty() && input.front() == '[') {
    // Also catches a lone "[", so the substr below has both brackets to remove.
    if (input.back() != ']') return Fail(std::string(bad_ipv6));
    auto v6 = parse_ipv6_host(input.substr(1, input.size() - 2));
    if (!v6) return Fail(v6.error());
    UrlHost host;
    host.kind = UrlHost::Kind::ipv6;
    host.ipv6 = *v6;
    return host;
  }
  if (not_special) {
    for (char32_t c : input) {
      if (forbidden_host_code_point(c)) return Fail(std::string(bad_char));
    }
    UrlHost host;
    host.kind = UrlHost::Kind::opaque;
    host.text = encode_all(input, EncodeSet::c0);
    return host;
  }
  // Decoding comes before the check for forbidden characters, so an escaped slash, as in "a%2Fb",
  // is refused just like a plain one.
  const std::string domain = common::decode_utf8_lossy(percent_decode(to_utf8(input)));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return Fail(ascii.error());
  for (char c : *ascii) {
    if (forbidden_domain_code_point(static_cast<unsigned char>(c))) return Fail(std::string(bad_char));
  }
  if (ends_in_a_number(*ascii)) {
    auto v4 = parse_ipv4_host(*ascii);
    if (!v4) return Fail(v4.error());
    UrlHost host;
    host.kind = UrlHost::Kind::ipv4;
    host.ipv4 = *v4;
    return host;
  }
  UrlHost host;
  host.kind = UrlHost::Kind::domain;
  host.text = std::move(*ascii);
  return host;
}

// With normalized false the old "C|" form counts too.
bool is_windows_drive_letter(std::u32string_view s, bool normalized) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || (!normalized && s[1] == '|'));
}

bool is_single_dot(std::string_view s) {
  return s == "." || s == "%2e" || s == "%2E";
}
// Escaped dots count because "%2e" is still undecoded in the path; comparing only ".." would let
// "%2e%2e" stay as an ordinary segment.
bool is_double_dot(std::string_view s) {
  std::string lower;
  for (char c : s) lower += static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Names what the parser expects at the current character. The states for relative references are
// absent because there is no base to resolve against.
enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_authority_slashes,
  special_authority_ignore_slashes,
  path_or_authority,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text, so "%4" at the end and "%zz" are copied as they stand.
    // The result is raw bytes and need not be UTF-8.
    if (text[i] == '%' && i + 2 < text.size() && is_hex(static_cast<unsigned char>(text[i + 1])) &&
        is_hex(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(hex_value(static_cast<unsigned char>(text[i + 1])) * 16 +
                               hex_value(static_cast<unsigned char>(text[i + 2])));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string UrlHost::serialize() const {
  switch (kind) {
    case Kind::ipv4:
      return fmt::format("{}.{}.{}.{}", ipv4[0], ipv4[1], ipv4[2], ipv4[3]);
    case Kind::ipv6: {
      // The first longest run of two or more zero pieces is compressed.
      std::size_t best = 8, best_len = 1;
      // best_len starts at 1, so a lone zero piece is written out. The strict comparison keeps the
      // first of equal runs, and best stays 8, an index never reached, when there is none.
      for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && ipv6.pieces[j] == 0) ++j;
        if (j - i > best_len) {
          best = i;
          best_len = j - i;
        }
        i = j == i ? i + 1 : j;
      }
      std::string out = "[";
      for (std::size_t i = 0; i < 8; ++i) {
        if (i == best) {
          // The piece before the run has already written its colon, so one more makes "::"; only a
          // run at the very start has to write both. 2001:db8:0:0:0:0:0:1 comes out as
          // [2001:db8::1].
          out += i == 0 ? "::" : ":";
          i += best_len - 1;
          continue;
        }
        out += fmt::format("{:x}", ipv6.pieces[i]);
        if (i != 7) out += ':';
      }
      return out + "]";
    }
    default:
      return text;
  }
}

bool WhatwgUrl::special() const {
  return is_special_scheme(scheme);
}

std::optional<std::uint16_t> WhatwgUrl::port_or_default() const {
  return port ? port : default_port(scheme);
}

std::string WhatwgUrl::path_and_query() const {
  std::string out;
  if (opaque_path) {
    // An opaque path is a single text and gets no slash in front.
    out = path.empty() ? "" : path.front();
  } else {
    for (const auto& segment : path) out += "/" + segment;
  }
  if (query) out += "?" + *query;
  return out;
}

std::string WhatwgUrl::serialize(bool with_userinfo, bool with_fragment) const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (with_userinfo && (!username.empty() || !password.empty())) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host->serialize();
    // The parser drops a port equal to the scheme's default, so a parsed URL shows only a
    // differing one.
    if (port) out += fmt::format(":{}", *port);
  } else if (!opaque_path && path.size() > 1 && path.front().empty()) {
    // Without a host, a path that starts with an empty segment would print as "//" and be read
    // back as an authority. The "/." prevents that: "web+demo:/.//x" keeps its form.
    out += "/.";
  }
  out += path_and_query();
  if (with_fragment && fragment) out += "#" + *fragment;
  return out;
}

std::expected<WhatwgUrl, std::string> parse_whatwg_url(std::string_view text) {
  std::u32string input = to_code_points(text);
  // Leading and trailing C0 controls and spaces go, and tabs and line breaks anywhere.
  const auto c0_or_space = [](char32_t c) { return c <= 0x20; };
  while (!input.empty() && c0_or_space(input.front())) input.erase(input.begin());
  while (!input.empty() && c0_or_space(input.back())) input.pop_back();
  // Removed before parsing, so a tab or line break inside the scheme or the host does not split
  // it.
  std::erase_if(input, [](char32_t c) { return c == '\t' || c == '\n' || c == '\r'; });

  WhatwgUrl url;
  State state = State::scheme_start;
  std::u32string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : eof; };
  const auto remaining_starts_with = [&](std::size_t i, char32_t c) { return at(i + 1) == c; };

  // A state that does "--p" hands the same character to the next state. At the first character p
  // wraps to its largest value, and the loop's "++p" brings it back to 0.
  for (std::size_t p = 0;; ++p) {
    const char32_t c = at(p);
    switch (state) {
      case State::scheme_start:
        if (is_alpha(c)) {
          buffer += ascii_lower(c);
          state = State::scheme;
        } else {
          state = State::no_scheme;
          --p;
        }
        break;
      case State::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += ascii_lower(c);
        } else if (c == ':') {
          url.scheme = to_utf8(buffer);
          buffer.clear();
          // Tested ahead of special(), which is true for "file" as well but leads to states that
          // demand a host.
          if (url.scheme == "file") {
            state = State::file;
          } else if (url.special()) {
            state = State::special_authority_slashes;
          } else if (remaining_starts_with(p, '/')) {
            state = State::path_or_authority;
            // The slash was only looked ahead at; this steps over it.
            ++p;
          } else {
            url.opaque_path = true;
            url.path.emplace_back();
            state = State::opaque_path;
          }
        } else {
          // "example.com/x" ends here: its dot is allowed in a scheme, its slash is not.
          return Fail(std::string(no_base));  // no scheme, and there is no base
        }
        break;
      case State::no_scheme:
        return Fail(std::string(no_base));
      // The slashes are optional for special schemes, so "https:example.com" works, and the next
      // state skips any extra ones, backslashes included.
      case State::special_authority_slashes:
        state = State::special_authority_ignore_slashes;
        if (c == '/' && remaining_starts_with(p, '/')) {
          ++p;
        } else {
          --p;
        }
        break;
      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --p;
        }
        break;
      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --p;
        }
        break;
      case State::authority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, U"%40");
          at_sign_seen = true;
          for (char32_t b : buffer) {
            // The first colon divides name from password and is dropped; later ones belong to the
            // password and are encoded.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode(password_token_seen ? url.password : url.username, b, EncodeSet::userinfo);
          }
          buffer.clear();
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return Fail(std::string(empty_host));
          p -= buffer.size() + 1;
          buffer.clear();
          state = State::host;
        } else {
          buffer += c;
        }
        break;
      case State::host:
        // Colons within brackets belong to an IPv6 address and do not start the port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return Fail(std::string(empty_host));
          auto host = parse_host(buffer, !url.special());
          if (!host) return Fail(host.error());
          url.host = std::move(*host);
          buffer.clear();
          state = State::port;
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          --p;
          if (url.special() && buffer.empty()) return Fail(std::string(empty_host));
          if (buffer.empty()) {
            url.host = UrlHost{};
          } else {
            auto host = parse_host(buffer, !url.special());
            if (!host) return Fail(host.error());
            url.host = std::move(*host);
          }
          buffer.clear();
          state = State::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += c;
        }
        break;
      case State::port:
        if (is_digit(c)) {
          buffer += c;
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (!buffer.empty()) {
            std::uint64_t value = 0;
            for (char32_t d : buffer) {
              value = value * 10 + (d - '0');
              // Checked after every digit, so a long number cannot overflow; leading zeros are
              // harmless.
              if (value > 65535) return Fail(std::string(bad_port));
            }
            if (default_port(url.scheme) == value) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(value);
            }
            buffer.clear();
          }
          state = State::path_start;
          --p;
        } else {
          return Fail(std::string(bad_port));
        }
        break;
      case State::file:
        url.host = UrlHost{};
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else {
          state = State::path;
          --p;
        }
        break;
      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          state = State::path;
          --p;
        }
        break;
      case State::file_host:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer, false)) {
            state = State::path;  // the buffer becomes the path's first segment
          } else if (buffer.empty()) {
            url.host = UrlHost{};
            state = State::path_start;
          } else {
            auto host = parse_host(buffer, false);
            if (!host) return Fail(host.error());
            // "localhost" means this machine and is stored as an empty host.
            if (host->kind == UrlHost::Kind::domain && host->text == "localhost") host = UrlHost{};
            url.host = std::move(*host);
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer += c;
        }
        break;
      case State::path_start:
        if (url.special()) {
          state = State::path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query.emplace();
          state = State::query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::fragment;
        } else if (c != eof) {
          state = State::path;
          if (c != '/') --p;
        }
        break;
      case State::path: {
        const bool slash = c == '/' || (url.special() && c == '\\');
        if (c == eof || slash || c == '?' || c == '#') {
          const std::string seg = to_utf8(buffer);  // percent-encoded as it was taken in
          if (is_double_dot(seg)) {
            const bool keep_drive = url.scheme == "file" && url.path.size() == 1 &&
                                    is_windows_drive_letter(to_code_points(url.path.front()), true);
            // At the root there is nothing to remove, and ".." is simply dropped. A drive letter
            // standing alone in a file path is kept, so ".." cannot climb out of the drive.
            if (!url.path.empty() && !keep_drive) url.path.pop_back();
            // A closing ".." names a directory, so an empty segment supplies the final slash:
            // "/a/b/.." becomes "/a/".
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(seg) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot(seg)) {
            std::string item = seg;
            // "C|" as the first segment of a file path is normalised to "C:".
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer, false)) item[1] = ':';
            url.path.push_back(std::move(item));
          }
          buffer.clear();
          if (c == '?') {
            url.query.emplace();
            state = State::query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::fragment;
          }
        } else {
          std::string encoded;
          percent_encode(encoded, c, EncodeSet::path);
          // The encoded bytes are ASCII, so each one fits a code point of the buffer, and the
          // segment is ready when its end comes.
          for (char e : encoded) buffer += static_cast<unsigned char>(e);
        }
        break;
      }
      case State::opaque_path:
        if (c == '?') {
          url.query.emplace();
          state = State::query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::fragment;
        } else if (c != eof) {
          // Only controls and characters beyond "~" are encoded here, so spaces and quotes stay as
          // written.
          percent_encode(url.path.front(), c, EncodeSet::c0);
        }
        break;
      case State::query:
        // The query is encoded in one go at its end; for special schemes the apostrophe is encoded
        // too.
        if (c == '#' || c == eof) {
          *url.query += encode_all(buffer, url.special() ? EncodeSet::special_query : EncodeSet::query);
          buffer.clear();
          if (c == '#') {
            url.fragment.emplace();
            state = State::fragment;
          }
        } else {
          buffer += c;
        }
        break;
      case State::fragment:
        if (c != eof) percent_encode(*url.fragment, c, EncodeSet::fragment);
        break;
    }
    // Stops only when a state has taken the end marker without stepping back. After a "--p" the
    // loop runs again, so the next state sees the end too and can finish its part.
    if (p == input.size()) break;
  }
  return url;
}

}  // namespace app::native
