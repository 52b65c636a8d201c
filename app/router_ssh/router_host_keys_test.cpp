/*
 * Exercises RouterHostKeys against real files, with a fresh temporary folder for each record so
 * that no entry carries over. A check reports its outcome as a Match, and the tests compare that
 * with what the file then holds: a first key is written, a matching key leaves the file as it was,
 * and a differing one is reported without touching it. Damaged or unreachable records must give an
 * error instead of a Match. One test runs checks from several threads on a single object.
 */
#include "app/router_ssh/router_host_keys.hpp"

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/temp_dir.hpp"

namespace app::router_ssh {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
using Match = RouterHostKeys::Match;

// The blobs hold zero bytes, so the length has to be given: 4 length bytes, the 11 characters they
// count (0x0b) and 8 more make 23. Without it the string would end at the first zero byte.
const SshHostKey ed25519{"ssh-ed25519", std::string("\0\0\0\x0bssh-ed25519 key one", 23)};
// Same algorithm and length as ed25519, so only a comparison of the blob's bytes tells them apart.
const SshHostKey ed25519_other{"ssh-ed25519", std::string("\0\0\0\x0bssh-ed25519 key two", 23)};

TEST(RouterHostKeys, FirstKeyIsRecordedAndTheSameKeyAgainWritesNothing) {
  TempDir dir;
  // Nothing here creates the data folder, so recording the first key has to.
  const auto file = dir / "data" / "router_host_keys.json";
  RouterHostKeys keys(file);
  EXPECT_EQ(keys.check_and_record("192.168.8.1", 22, ed25519).value(), Match::recorded);

  const auto recorded = nlohmann::json::parse(read_file(file));
  EXPECT_EQ(recorded["192.168.8.1:22"]["algorithm"], "ssh-ed25519");
  EXPECT_EQ(recorded["192.168.8.1:22"]["key"], "AAAAC3NzaC1lZDI1NTE5IGtleSBvbmU=");
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  EXPECT_EQ(before.st_mode & 0777, 0600u);

  EXPECT_EQ(keys.check_and_record("192.168.8.1", 22, ed25519).value(), Match::same);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // A rewrite renames a new file into place, which would show as another inode even if the
  // contents were identical.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(read_file(file), recorded.dump(2) + "\n");
}

TEST(RouterHostKeys, AnotherKeyOrAnotherAlgorithmIsRefusedAndTheRecordStays) {
  TempDir dir;
  RouterHostKeys keys(dir / "keys.json");
  ASSERT_EQ(keys.check_and_record("10.0.0.1", 22, ed25519).value(), Match::recorded);
  const std::string before = read_file(dir / "keys.json");
  EXPECT_EQ(keys.check_and_record("10.0.0.1", 22, ed25519_other).value(), Match::different);
  // The blob is the recorded one, so a check that compared blobs alone would answer same.
  EXPECT_EQ(keys.check_and_record("10.0.0.1", 22, SshHostKey{"ecdsa-sha2-nistp256", ed25519.blob}).value(),
            Match::different);
  EXPECT_EQ(read_file(dir / "keys.json"), before);
}

TEST(RouterHostKeys, AnotherPortOrAddressIsANewEntry) {
  TempDir dir;
  RouterHostKeys keys(dir / "keys.json");
  ASSERT_EQ(keys.check_and_record("10.0.0.1", 22, ed25519).value(), Match::recorded);
  EXPECT_EQ(keys.check_and_record("10.0.0.1", 2222, ed25519_other).value(), Match::recorded);
  EXPECT_EQ(keys.check_and_record("10.0.0.2", 22, ed25519_other).value(), Match::recorded);
  EXPECT_EQ(nlohmann::json::parse(read_file(dir / "keys.json")).size(), 3u);
}

TEST(RouterHostKeys, ARecordThatCannotBeReadRefusesEveryCheckAndIsNeverOverwritten) {
  // An empty file counts as damaged, unlike a missing one. The later items are valid JSON that
  // fails deeper in: the top level, the entry, a member left out, the base64, the type of the
  // algorithm.
  const char* damaged[] = {
      "",
      "not json",
      "[]",
      R"({"10.0.0.1:22": "ssh-ed25519 AAAA"})",
      R"({"10.0.0.1:22": {"algorithm": "ssh-ed25519"}})",
      R"({"10.0.0.1:22": {"algorithm": "ssh-ed25519", "key": "not base64!"}})",
      R"({"10.0.0.1:22": {"algorithm": 7, "key": "c3No"}})",
  };
  for (const char* content : damaged) {
    TempDir dir;
    const auto file = dir / "keys.json";
    write_file(file, content);
    RouterHostKeys keys(file);
    auto checked = keys.check_and_record("10.0.0.9", 22, ed25519);
    ASSERT_FALSE(checked) << content;
    EXPECT_EQ(checked.error(), "the record of router host keys " + file.string() +
                                   " is damaged — repair or remove it, then connect again");
    EXPECT_FALSE(keys.forget("10.0.0.9", 22));
    EXPECT_EQ(read_file(file), content);
  }

  TempDir dir;
  std::filesystem::create_directories(dir / "keys.json");  // a folder where the file should be
  RouterHostKeys keys(dir / "keys.json");
  auto checked = keys.check_and_record("10.0.0.9", 22, ed25519);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(),
            "the record of router host keys " + (dir / "keys.json").string() + " cannot be read: Is a directory");

  RouterHostKeys nowhere([]() -> std::expected<std::filesystem::path, std::string> {
    return std::unexpected(std::string("cannot find the user's data folder"));
  });
  EXPECT_EQ(nowhere.check_and_record("10.0.0.9", 22, ed25519).error(), "cannot find the user's data folder");
}

TEST(RouterHostKeys, ConnectionsMeetingANewRouterTogetherRecordOneKey) {
  for (const bool same_key : {true, false}) {
    TempDir dir;
    RouterHostKeys keys(dir / "keys.json");
    std::atomic<int> recorded = 0, same = 0, different = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        SshHostKey key = ed25519;
        // Gives each thread its own key, ending in 'a' to 'h', so whichever check comes first, the
        // other seven must be different.
        if (!same_key) key.blob += static_cast<char>('a' + i);
        switch (keys.check_and_record("192.168.8.1", 22, key).value()) {
          case Match::recorded:
            ++recorded;
            break;
          case Match::same:
            ++same;
            break;
          case Match::different:
            ++different;
            break;
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(same, same_key ? 7 : 0);
    EXPECT_EQ(different, same_key ? 0 : 7);
    EXPECT_EQ(nlohmann::json::parse(read_file(dir / "keys.json")).size(), 1u);
  }
}

TEST(RouterHostKeys, ForgettingRemovesThatEntryOnly) {
  TempDir dir;
  RouterHostKeys keys(dir / "keys.json");
  EXPECT_EQ(keys.forget("10.0.0.1", 22).value(), false);
  ASSERT_EQ(keys.check_and_record("10.0.0.1", 22, ed25519).value(), Match::recorded);
  ASSERT_EQ(keys.check_and_record("10.0.0.1", 23, ed25519).value(), Match::recorded);
  EXPECT_EQ(keys.forget("10.0.0.1", 22).value(), true);
  EXPECT_EQ(keys.check_and_record("10.0.0.1", 23, ed25519_other).value(), Match::different);
  // With the entry gone, a key that would have been refused is taken as a first key.
  EXPECT_EQ(keys.check_and_record("10.0.0.1", 22, ed25519_other).value(), Match::recorded);
}

TEST(RouterHostKeys, TheAppsRecordLivesInItsDataFolder) {
  TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  // The folder is looked up when file() is called, so the variable has to stay set until then.
  EXPECT_EQ(app_router_host_keys()->file().value(), dir / "com.vr2mill.saltwhistler" / "router_host_keys.json");
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace app::router_ssh
