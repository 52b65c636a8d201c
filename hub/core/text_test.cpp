/*
 * Pins the text rules with literal bytes: what counts as white space, that lengths are in
 * characters, that only A to Z change case, and where line breaks cut.
 */
#include "hub/core/text.hpp"

#include <gtest/gtest.h>

namespace hub {
namespace {

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"  /state \t\n", "/state"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},      // no-break space and ideographic space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not white space
      {"   ", ""},
      {"a b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode(c.in), c.out) << c.in;
}

TEST(Text, CountsAndCutsCharactersNotBytes) {
  // Six bytes but five characters, as \xC3\xA9 is a single one.
  EXPECT_EQ(char_count("h\xC3\xA9llo"), 5u);
  EXPECT_EQ(truncate_chars("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(truncate_chars("ab", 5), "ab");
  EXPECT_EQ(truncate_chars("ab", 0), "");
}

TEST(Text, LowerCasesAsciiLettersOnly) {
  // The two-byte capital letter stays as it is, while the plain T between its two copies is
  // lowered.
  EXPECT_EQ(ascii_lower("LTE-Advanced \xC3\x89T\xC3\x89"), "lte-advanced \xC3\x89t\xC3\x89");
  // These four characters sit directly outside A to Z and a to z, so an off-by-one range would
  // show here.
  EXPECT_EQ(ascii_lower("@[`{"), "@[`{");
}

TEST(Text, LineBreaksCutAtEveryCarriageReturnAndLineFeed) {
  using Pieces = std::vector<std::string_view>;
  // CR LF makes two cuts, hence the empty piece after "a".
  EXPECT_EQ(split_line_breaks("a\r\nb\nc\rd"), (Pieces{"a", "", "b", "c", "d"}));
  EXPECT_EQ(split_line_breaks("a\n"), (Pieces{"a", ""}));
  EXPECT_EQ(split_line_breaks(""), (Pieces{""}));
}

TEST(Text, TrimmedTextKeepsAbsence) {
  EXPECT_EQ(trimmed_text(std::nullopt), std::nullopt);
  // White space alone becomes a present but empty string, which differs from an absent one.
  EXPECT_EQ(trimmed_text(std::string("   ")), std::string());
  EXPECT_EQ(trimmed_text(std::string("\t mast \u00a0")), std::string("mast"));
}

}  // namespace
}  // namespace hub
