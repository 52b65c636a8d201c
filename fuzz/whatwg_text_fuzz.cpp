// Fuzz target: the page's URLs and the text of LAN devices' answers, through the desktop app's
// URL parser (as a browser reads a URL) and its text decoders (as a browser decodes a body). A
// URL that parses must serialize to ASCII that parses again to the same URL; every decoder must
// give UTF-8, whatever the bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/native/whatwg_encoding.hpp"
#include "app/native/whatwg_encoding_tables.hpp"
#include "app/native/whatwg_url.hpp"
#include "common/ascii_case.hpp"
#include "common/utf8_text.hpp"

namespace {

namespace native = app::native;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

bool ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

void check_url(std::string_view input) {
  const auto url = native::parse_whatwg_url(input);
  if (!url) {
    require(!url.error().empty());
    return;
  }
  const std::string href = url->serialize();
  require(ascii(href));
  const auto again = native::parse_whatwg_url(href);
  require(again.has_value());
  require(again->serialize() == href);
  require(again->port == url->port);
  if (url->host) {
    require(again->host && again->host->serialize() == url->host->serialize());
    // What the LAN proxy dials and sends in its Host header.
    (void)url->port_or_default();
  }
  if (url->special()) require(url->path_and_query().starts_with('/'));
  (void)url->serialize(false, false);
  (void)native::percent_decode(url->username);
}

void check_decoders(std::string_view bytes) {
  const std::string utf8 = common::decode_utf8_lossy(bytes);
  require(common::is_valid_utf8(utf8));
  if (common::is_valid_utf8(bytes)) require(utf8 == bytes);
  require(common::is_valid_utf8(common::lower_for_ascii_match(utf8)));
  require(common::is_valid_utf8(common::upper_for_ascii_match(utf8)));

  // The bytes as a Content-Type value, and its charset as a label.
  if (const auto charset = native::charset_of_content_type(bytes)) (void)native::encoding_for_label(*charset);
  (void)native::encoding_for_label(bytes);

  // The bytes as a body in one of the encodings, which the first byte picks from the label table.
  if (bytes.empty()) return;
  const auto& row =
      native::encoding_tables::labels[static_cast<unsigned char>(bytes[0]) % native::encoding_tables::labels.size()];
  const auto encoding = native::encoding_for_label(row.label);
  require(encoding == row.encoding);
  require(common::is_valid_utf8(native::decode_with_bom(bytes.substr(1), *encoding)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_url(input);
  check_decoders(input);
  return 0;
}
