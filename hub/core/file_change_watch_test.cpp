/*
 * Runs FileChangeWatch against real temporary folders to pin what it counts and when it stops
 * answering. One test makes a single change in a new folder for each case and compares the counts
 * before and after; the other takes the folder away, or never creates it, and expects no count and
 * an ended watch.
 */
#include "hub/core/file_change_watch.hpp"

#include <sys/stat.h>

#include <functional>
#include <string_view>

#include <gtest/gtest.h>

#include "testing/temp_dir.hpp"

namespace hub {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

TEST(FileChangeWatch, EveryKindOfChangeToTheFileIsCountedAndOtherFilesAreNot) {
  using Path = const std::filesystem::path&;
  struct Case {
    std::string_view what;
    std::function<void(Path folder)> change;
    // Says only whether the count must move, not by how much, since one action can raise several
    // kernel events.
    bool counted;
  } cases[] = {
      {"written again", [](Path d) { write_file(d / "hub.json", "{}"); }, true},
      {"replaced by a rename",
       [](Path d) {
         // Writing under the temporary name does not count; the rename onto hub.json does.
         write_file(d / "hub.json.new", "{}");
         std::filesystem::rename(d / "hub.json.new", d / "hub.json");
       },
       true},
      {"its mode changed", [](Path d) { ::chmod((d / "hub.json").c_str(), 0600); }, true},
      {"removed", [](Path d) { std::filesystem::remove(d / "hub.json"); }, true},
      {"renamed away", [](Path d) { std::filesystem::rename(d / "hub.json", d / "hub.old"); }, true},
      {"another file written", [](Path d) { write_file(d / "other.json", "{}"); }, false},
      {"another file removed", [](Path d) { std::filesystem::remove(d / "other.json"); }, false},
      {"nothing done", [](Path) {}, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "hub.json", R"({"a":1})");
    write_file(dir / "other.json", "{}");
    // Made after both files are written, so their creation is not among the reports.
    FileChangeWatch watch(dir.path(), "hub.json");
    const auto before = watch.changes();
    ASSERT_TRUE(before.has_value()) << c.what;
    c.change(dir.path());
    const auto after = watch.changes();
    ASSERT_TRUE(after.has_value()) << c.what;
    EXPECT_EQ(*after != *before, c.counted) << c.what;
    EXPECT_EQ(watch.changes(), after) << c.what << ": counted once";
  }
}

TEST(FileChangeWatch, ClaimsNothingOnceTheFolderIsGoneOrWasNeverThere) {
  {
    TempDir dir;
    FileChangeWatch watch(dir / "absent", "hub.json");
    EXPECT_TRUE(watch.ended());
    EXPECT_FALSE(watch.changes().has_value());
  }
  for (const bool removed : {true, false}) {
    TempDir dir;
    std::filesystem::create_directory(dir / "product");
    FileChangeWatch watch(dir / "product", "hub.json");
    ASSERT_TRUE(watch.changes().has_value());
    if (removed) {
      std::filesystem::remove(dir / "product");
    } else {
      std::filesystem::rename(dir / "product", dir / "moved");
    }
    // This call has to come before the check of `ended`, which turns true only once `changes` has
    // read the kernel's report.
    EXPECT_FALSE(watch.changes().has_value()) << (removed ? "removed" : "moved away");
    EXPECT_TRUE(watch.ended());
  }
}

}  // namespace
}  // namespace hub
