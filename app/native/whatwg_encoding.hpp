#pragma once

// Text decoding the way browsers decode a response body (the WHATWG Encoding Standard): a charset
// label names an encoding through the standard's label table, a byte-order mark overrides it, and
// malformed bytes become U+FFFD.

#include <optional>
#include <string>
#include <string_view>

namespace app::native {

// The encoding's name for a label (trimmed of ASCII white space, any letter case), or none for a
// label the table does not hold.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// The bytes decoded to UTF-8 with the encoding of that name ("windows-1252", "UTF-16LE", …); a
// leading byte-order mark (UTF-8, UTF-16LE or UTF-16BE) chooses its own encoding and is dropped.
std::string decode_with_bom(std::string_view bytes, std::string_view encoding);

// The "charset" parameter of a Content-Type value that parses as a media type, or none.
std::optional<std::string> charset_of_content_type(std::string_view content_type);

}  // namespace app::native
