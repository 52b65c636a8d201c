#pragma once

// The Encoding Standard's label table and single-byte indexes, generated into
// whatwg_encoding_tables.cpp by scripts/make-encoding-tables.

#include <array>
#include <string_view>

namespace app::native::encoding_tables {

struct EncodingLabel {
  std::string_view label;  // lower case, sorted
  std::string_view encoding;
};

struct SingleByteIndex {
  std::string_view encoding;
  std::array<char16_t, 128> code_points;  // bytes 0x80 to 0xFF; 0xFFFF where the index has none
};

extern const std::array<EncodingLabel, 227> labels;
extern const std::array<SingleByteIndex, 28> single_byte;

}  // namespace app::native::encoding_tables
