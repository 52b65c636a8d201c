#include "common/utf8_text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Utf8Text, EachMaximalInvalidSubpartBecomesOneReplacement) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"plain ascii\n", "plain ascii\n"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9B\xA5", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9B\xA5"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
      // Lone continuation bytes: one each.
      {"\xA9", r},
      {"\x80\xBF", r + r},
      {"a\x80z", "a" + r + "z"},
      // Sequences cut short, at the end and in the middle: one for what was there.
      {"\xC3", r},
      {"a\xC3", "a" + r},
      {"\xC3z", r + "z"},
      {"\xE2\x82", r},
      {"\xE2", r},
      {"a\xE2\x82z", "a" + r + "z"},
      {"\xE2z", r + "z"},
      {"\xF0\x9F\x98", r},
      {"\xF0\x9F\x98z", r + "z"},
      {"\xF0z", r + "z"},
      {"\xE2\x82\xF0\x9F\x98\x80", r + "\xF0\x9F\x98\x80"},
      // Overlong forms: no prefix of them is valid, so each byte on its own.
      {"\xC0\x80", r + r},
      {"\xC0\xAF", r + r},
      {"\xC1\xBF", r + r},
      {"\xE0\x80\x80", r + r + r},
      {"\xF0\x80\x80", r + r + r},
      {"\xF0\x80\x80\x80", r + r + r + r},
      // Surrogates and scalars above U+10FFFF.
      {"\xED\xA0\x80", r + r + r},
      {"\xED\xBF\xBF", r + r + r},
      {"\xF4\x90\x80\x80", r + r + r + r},
      // Bytes that never lead a sequence.
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xF5\x80", r + r},
      {"\xF8\x88\x80\x80\x80", r + r + r + r + r},
      {"\xFF\xFE", r + r},
      // The Unicode standard's own example of maximal subparts.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + r + r + r + "b" + r + "c" + r + r + "d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.bytes;
    if (c.bytes != c.text) continue;
    // Valid text decodes to scalars that encode back to the same bytes.
    std::string encoded;
    for (std::size_t pos = 0; pos < c.bytes.size();) append_utf8(encoded, decode_utf8(c.bytes, pos).value());
    EXPECT_EQ(encoded, c.bytes);
  }
}

}  // namespace
}  // namespace common
