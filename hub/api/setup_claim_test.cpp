/*
 * Checks what identity and bootstrap leave in hub.json, and what they answer when they cannot
 * write it. Most tests call the *_locked functions directly on a temporary state base, with no
 * lock since a single thread runs them, and then read the file back. The body checks need no disk
 * and stand in a suite of their own.
 */
#include "hub/api/setup_claim.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "hub/core/hub_config.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

struct SetupClaim : ::testing::Test {
  TempDir dir;
  std::filesystem::path file = dir / "Saltwhistler/hub.json";

  // The directory has to exist beforehand, since tests write hub.json directly and block_saves
  // puts a directory beside it.
  void SetUp() override { std::filesystem::create_directories(file.parent_path()); }

  // A temporary file that cannot be created makes every save fail.
  void block_saves() const { std::filesystem::create_directory(file.parent_path() / "hub.json.tmp"); }
};

TEST_F(SetupClaim, IdentityIsMadeOnceAndKept) {
  const auto first = hub_identity_locked(dir.path());
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::regex_match(*first, std::regex("hub_[0-9a-f]{24}"))) << *first;
  EXPECT_EQ(load_hub_config(dir.path()).hub_id, *first);
  EXPECT_EQ(hub_identity_locked(dir.path()), *first);

  // An id already stored is answered without writing the file.
  const std::string stored = R"({"hub_id":"hub_0123456789ab4def8123abcd","name":"boat"})";
  // Saves are blocked from here on, so a needless rewrite would turn the answer into an error
  // instead of passing unnoticed.
  write_file(file, stored);
  block_saves();
  EXPECT_EQ(hub_identity_locked(dir.path()), "hub_0123456789ab4def8123abcd");
  EXPECT_EQ(read_file(file), stored);
}

TEST_F(SetupClaim, IdentityThatCannotBeSavedIsAnInternalError) {
  block_saves();
  const auto id = hub_identity_locked(dir.path());
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().status, 500);
  EXPECT_TRUE(id.error().sentence.starts_with("this hub cannot write its own configuration: ")) << id.error().sentence;
  // A failed save must not leave a partial hub.json behind.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(SetupClaimRequest, BodyIsCheckedAndSettled) {
  struct Case {
    std::string_view body;
    std::expected<BootstrapClaim, SetupStop> claim;
  } cases[] = {
      {R"({"vid":"v1","name":"","token":"t"})", BootstrapClaim{"v1", "Hub", "t", 60}},
      {R"({"vid":"v1","name":"  Kestrel \t","token":"t","heartbeatSecs":15})",
       BootstrapClaim{"v1", "Kestrel", "t", 15}},
      {R"({"vid":" ","name":"  ","token":" t ","heartbeatSecs":86400})", BootstrapClaim{" ", "Hub", " t ", 86400}},
      {R"({"vid":"v1","name":"x","token":"t","heartbeatSecs":14})",
       std::unexpected(SetupStop{422, "heartbeatSecs must be at least 15"})},
      {R"({"vid":"","name":"x","token":"t"})", std::unexpected(SetupStop{422, "vid and token are required"})},
      {R"({"vid":"v1","name":"x","token":""})", std::unexpected(SetupStop{422, "vid and token are required"})},
  };
  // The cases show which fields are altered: "  Kestrel \t" is stored as "Kestrel" and a blank
  // name as "Hub", while the vid " " and the token " t " keep their blanks. A heartbeat of 15 is
  // the lowest accepted, 14 is refused, and a missing one becomes 60.
  for (const auto& c : cases) EXPECT_EQ(read_bootstrap_claim(c.body), c.claim) << c.body;

  // These fail in parsing, before the field checks. The name may be empty but not absent, and -1
  // does not fit the heartbeat's type.
  for (const auto* bad :
       {"", "{", R"({"vid":"v1","token":"t"})", R"({"vid":"v1","name":"x","token":"t","heartbeatSecs":-1})"}) {
    const auto claim = read_bootstrap_claim(bad);
    ASSERT_FALSE(claim) << bad;
    EXPECT_EQ(claim.error().status, 422) << bad;
    EXPECT_TRUE(claim.error().sentence.starts_with("invalid JSON body: ")) << claim.error().sentence;
  }
}

TEST_F(SetupClaim, BootstrapStoresTheClaimAndKeepsTheRest) {
  // The port and the secret are not part of a claim and must survive it; the heartbeat is part of
  // it, so 300 gives way to 60.
  HubConfig before;
  before.http_port = 9000;
  before.shelly_secret = "s3cret";
  before.heartbeat_secs = 300;
  ASSERT_TRUE(save_hub_config(dir.path(), before));

  const auto saved = apply_bootstrap_locked(dir.path(), BootstrapClaim{"v1", "Kestrel", "tok", 60});
  ASSERT_TRUE(saved) << saved.error().sentence;
  const auto after = load_hub_config(dir.path());
  EXPECT_EQ(*saved, after);
  EXPECT_TRUE(std::regex_match(after.hub_id, std::regex("hub_[0-9a-f]{24}"))) << after.hub_id;
  auto expected = before;
  // The id is made during the call and cannot be known beforehand, so it is copied over after its
  // form has been checked.
  expected.hub_id = after.hub_id;
  expected.vid = "v1";
  expected.name = "Kestrel";
  expected.token = "tok";
  expected.enabled = true;
  expected.heartbeat_secs = 60;
  EXPECT_EQ(after, expected);
}

TEST_F(SetupClaim, SecondClaimIsAConflictAndWritesNothing) {
  ASSERT_TRUE(apply_bootstrap_locked(dir.path(), BootstrapClaim{"v1", "Hub", "first", 60}));
  const auto stored = read_file(file);
  // The second entry repeats the stored claim exactly: sending the same claim again is a conflict
  // too, not a quiet success.
  for (const auto& claim : {BootstrapClaim{"v2", "Hub", "second", 60}, BootstrapClaim{"v1", "Hub", "first", 60}}) {
    EXPECT_EQ(apply_bootstrap_locked(dir.path(), claim),
              std::unexpected(SetupStop{409, "this hub is already set up; rotate its credential instead"}));
  }
  EXPECT_EQ(read_file(file), stored);
}

TEST_F(SetupClaim, BootstrapThatCannotBeSavedIsAnInternalError) {
  block_saves();
  const auto saved = apply_bootstrap_locked(dir.path(), BootstrapClaim{"v1", "Hub", "t", 60});
  ASSERT_FALSE(saved);
  const auto& stop = saved.error();
  EXPECT_EQ(stop.status, 500);
  EXPECT_TRUE(stop.sentence.starts_with("this hub cannot write its own configuration: ")) << stop.sentence;
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace hub
