/*
 * Pins down how version texts are parsed and compared, and how the skip list is searched, extended
 * and stored. The text functions are checked on literals alone. The last two tests go through real
 * files in a temporary folder, so they also cover the path from reading through adding to
 * replacing.
 */
#include "hub/cloud/update_versions.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "testing/temp_dir.hpp"

namespace {

using hub::VersionTriple;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// The rows that give none mark the edges of the rule. "1.2.3-rc1" is cut down to "rc1" and
// "1.-2.3" to "2.3", so both lack parts, while 4294967295 is the largest value that fits 32 bits
// and one more is refused.
TEST(VersionTexts, parse_takes_the_triple_after_the_last_dash_or_v) {
  struct Case {
    const char* text;
    std::optional<VersionTriple> want;
  };
  const Case cases[] = {
      {"0.3.62", VersionTriple{0, 3, 62}},
      {"  v0.3.62 \t", VersionTriple{0, 3, 62}},
      {"daemon-v0.3.62", VersionTriple{0, 3, 62}},
      {"1.2.3+build.7", VersionTriple{1, 2, 3}},
      {"1.2.3+4.5.6", VersionTriple{1, 2, 3}},
      {"4294967295.0.0", VersionTriple{4294967295u, 0, 0}},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1.2.3.", std::nullopt},
      {"1.2.3-rc1", std::nullopt},
      {"1..3", std::nullopt},
      {"1.+.3", std::nullopt},
      {"1.++2.3", std::nullopt},
      {"1.-2.3", std::nullopt},
      {"4294967296.0.0", std::nullopt},
      {"1.2.3 ", VersionTriple{1, 2, 3}},
      {"1.2. 3", std::nullopt},
      {"", std::nullopt},
  };
  // The text is printed with a failure, since the loop alone would not tell which row broke.
  for (const auto& c : cases) EXPECT_EQ(hub::parse_version(c.text), c.want) << c.text;
}

TEST(VersionTexts, newer_compares_major_then_minor_then_patch) {
  EXPECT_EQ(hub::newer_version("0.3.62", "0.3.61"), "0.3.62");
  EXPECT_EQ(hub::newer_version("v0.4.0", "0.3.61"), "v0.4.0");  // the text is kept as given
  EXPECT_EQ(hub::newer_version("1.0.0", "0.99.99"), "1.0.0");
  EXPECT_EQ(hub::newer_version("0.3.61", "0.3.61"), std::nullopt);
  EXPECT_EQ(hub::newer_version("0.3.9", "0.3.61"), std::nullopt);  // numbers, not text
  EXPECT_EQ(hub::newer_version("1.2", "0.3.61"), std::nullopt);
  // A running version that does not parse yields no update, however good the other text is.
  EXPECT_EQ(hub::newer_version("0.3.62", "garbage"), std::nullopt);
  EXPECT_TRUE(hub::is_newer_version("0.3.62", "0.3.61"));
  EXPECT_FALSE(hub::is_newer_version("0.3.61", "0.3.62"));
}

TEST(SkipList, lines_are_trimmed_and_comments_and_blank_lines_ignored) {
  EXPECT_TRUE(hub::text_has_line("0.3.62", "0.3.62"));
  EXPECT_TRUE(hub::text_has_line("0.3.60\n  0.3.62 \t\r\n", "0.3.62"));
  EXPECT_FALSE(hub::text_has_line("# 0.3.62\n#0.3.62\n", "0.3.62"));
  // The whole line has to match; a listed version that merely begins with the wanted one does not
  // count.
  EXPECT_FALSE(hub::text_has_line("0.3.621\n", "0.3.62"));
  EXPECT_FALSE(hub::text_has_line("", "0.3.62"));
  EXPECT_FALSE(hub::text_has_line("v0.3.62\n", "0.3.62"));  // byte for byte, not by version
}

TEST(SkipList, a_line_is_added_once_after_the_text_without_its_trailing_blanks) {
  // Both line feeds at the end are dropped and one is put back, so no blank line is left between
  // the entries.
  EXPECT_EQ(hub::add_line_unless_present("0.3.60\n\n", "0.3.62"), "0.3.60\n0.3.62\n");
  EXPECT_EQ(hub::add_line_unless_present("", "0.3.62"), "0.3.62\n");
  EXPECT_EQ(hub::add_line_unless_present(" \n\t", "0.3.62"), "0.3.62\n");
  EXPECT_EQ(hub::add_line_unless_present("# rolled back\n0.3.60", "0.3.62"), "# rolled back\n0.3.60\n0.3.62\n");
  // The blank before the version and the carriage return after it are trimmed for the comparison,
  // so the line counts as present.
  EXPECT_EQ(hub::add_line_unless_present("0.3.60\n 0.3.62\r\n", "0.3.62"), std::nullopt);
}

TEST(SkipList, record_adds_to_the_file_and_keeps_what_is_there) {
  TempDir base;
  hub::record_update_skip(base.path(), "0.3.62");
  EXPECT_EQ(read_file(base / "update.skip"), "0.3.62\n");
  // Recording the same version again must leave the file as it is.
  hub::record_update_skip(base.path(), "0.3.62");
  EXPECT_EQ(read_file(base / "update.skip"), "0.3.62\n");
  hub::record_update_skip(base.path(), "0.3.63");
  EXPECT_EQ(read_file(base / "update.skip"), "0.3.62\n0.3.63\n");
  EXPECT_TRUE(hub::text_has_line(hub::read_update_skip(base.path()), "0.3.63"));
}

TEST(SkipList, a_file_that_is_not_utf8_counts_as_empty) {
  TempDir base;
  // The byte 0xff cannot occur in UTF-8, and it voids the whole file, the good first line
  // included.
  write_file(base / "update.skip", "0.3.62\n\xff\n");
  EXPECT_EQ(hub::read_update_skip(base.path()), "");
  EXPECT_EQ(hub::read_update_skip(base / "missing"), "");
}

}  // namespace
