/*
 * Checks the key signature and the state changes that decide when a member-key sync runs, without
 * a network or a running sync task. The signature cases hash small key lists and feed well-formed
 * and malformed text to the two parsers. The state cases pass the clock in as a number, call a
 * transition at a chosen millisecond and read the fields back. The last case reads its roles from
 * a table in the source tree, so that file must be there at run time.
 */
#include "hub/cloud/key_sync.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/sha256.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/build_paths.hpp"

namespace hub {
namespace {

// The hash of no bytes, which is also the signature of a list without a counted key, as such a
// list adds no lines.
const std::string empty_sha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string sig_a(64, 'a');
// Still 64 lower-case hex digits, but different from sig_a and from the computed signature of c's,
// so a result shows which source it came from.
const std::string sig_b = std::string(63, 'b') + "1";

TEST(KeySignature, Sha256IsLowerCaseHex) {
  EXPECT_EQ(common::sha256_hex(""), empty_sha);
  EXPECT_EQ(common::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(KeySignature, CountsKnownRolesWithKeysAndIgnoresOrder) {
  EXPECT_EQ(member_keys_signature({}), empty_sha);
  const std::vector<MemberKey> keys = {{"k1", "u1", "owner"}, {"k2", "u2", "monitor_quiet"}, {"k3", "u3", "admin"}};
  const std::vector<MemberKey> reordered = {keys[2], keys[0], keys[1]};
  EXPECT_EQ(member_keys_signature(keys), member_keys_signature(reordered));

  // Entries that do not count change nothing; the role of one that counts does.
  std::vector<MemberKey> with_extra = keys;
  // Neither entry counts: the first has an empty key, and the second's "Owner" is not the role
  // "owner", as case matters.
  with_extra.push_back({"", "u4", "owner"});
  with_extra.push_back({"k5", "u5", "Owner"});
  EXPECT_EQ(member_keys_signature(with_extra), member_keys_signature(keys));
  std::vector<MemberKey> other_role = keys;
  other_role[0].role = "coowner";
  EXPECT_NE(member_keys_signature(other_role), member_keys_signature(keys));

  // The signed text holds only hashes of the keys, one sorted line each.
  const std::vector<MemberKey> one = {{"k1", "u1", "owner"}};
  // Pins the signed text byte for byte: key hash, one space, role, newline. Any change to it would
  // make hub and cloud disagree over equal lists.
  EXPECT_EQ(member_keys_signature(one), common::sha256_hex(common::sha256_hex("k1") + " owner\n"));
}

TEST(KeySignature, CheckInSignatureMustBeLowerCaseHex) {
  struct Case {
    const char* answer;
    std::optional<std::string> expected;
  };
  // Upper case, a short text, a number, a missing member and an answer that is not even an object
  // must each give none rather than throw.
  const Case cases[] = {
      {R"({"keysSig":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})", sig_a},
      {R"({"keysSig":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})", std::nullopt},
      {R"({"keysSig":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})", std::nullopt},
      {R"({"keysSig":12})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_keys_sig(nlohmann::json::parse(c.answer)), c.expected) << c.answer;
}

TEST(KeySignature, EntityTagCarriesTheSignatureOnlyInItsExactForm) {
  struct Case {
    std::optional<std::string> etag;
    std::optional<std::string> expected;
  };
  // Outer blanks, the weak marker and the quotes may go, and a bare signature passes too; the
  // control byte inside the quotes makes 65 characters, so that tag is refused instead of trimmed.
  const Case cases[] = {
      {"\"" + sig_a + "\"", sig_a},
      {" W/\"" + sig_a + "\"\t", sig_a},
      {sig_a, sig_a},
      {"\"" + std::string(64, 'A') + "\"", std::nullopt},
      {"\"" + std::string(63, 'a') + "\"", std::nullopt},
      {"\"" + sig_a + "\x01\"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(entity_tag_signature(c.etag ? std::optional<std::string_view>(*c.etag) : std::nullopt), c.expected)
        << c.etag.value_or("(none)");
  }
}

// The boot reason is still pending here, and the failures, retry time and announced signature are
// set, so a test can tell what a store clears from what it leaves.
KeySyncState busy_state() {
  KeySyncState state = member_keys_state(std::nullopt, 1000);
  state.announced_signature = sig_b;
  state.consecutive_failures = 3;
  state.next_attempt_ms = 5000;
  state.last_unknown_key_refresh_ms = 777;
  return state;
}

TEST(KeySyncState, StoredSignatureIsTagThenAnnouncedThenComputed) {
  const std::string computed(64, 'c');
  struct Case {
    std::optional<std::string> tag;
    bool announced;
    std::string expected;
  };
  // The second row's tag is upper case and so counts as no tag: the announced signature wins, not
  // the malformed text.
  const Case cases[] = {
      {sig_a, true, sig_a},
      {std::string(64, 'A'), true, sig_b},
      {std::nullopt, true, sig_b},
      {std::nullopt, false, computed},
  };
  for (const auto& c : cases) {
    KeySyncState state = busy_state();
    if (!c.announced) state.announced_signature.reset();
    EXPECT_EQ(store_synced_keys(state, c.tag, computed, 9000), c.expected);
    EXPECT_EQ(state.signature, c.expected);
    EXPECT_EQ(state.pending, KeySyncReason::none);
    EXPECT_FALSE(state.announced_signature);
    EXPECT_EQ(state.last_sync_ms, 9000);
    EXPECT_EQ(state.consecutive_failures, 0u);
    EXPECT_EQ(state.next_attempt_ms, 0);
    // A successful store leaves the time of the last unknown-key refresh alone.
    EXPECT_EQ(state.last_unknown_key_refresh_ms, 777);
  }
  // The announced sig_b is set here as well, yet the computed signature is stored, and the
  // announcement is still cleared.
  KeySyncState pushed = busy_state();
  EXPECT_EQ(store_pushed_keys(pushed, computed, 9000), computed);
  EXPECT_EQ(pushed.signature, computed);
  EXPECT_FALSE(pushed.announced_signature);
  EXPECT_EQ(pushed.pending, KeySyncReason::none);
}

TEST(KeySyncState, ReasonIsDueAfterItsRetryTimeAndDailyAfterADay) {
  KeySyncState state = member_keys_state(std::nullopt, 1000);
  EXPECT_EQ(due_key_sync_reason(state, 1000), KeySyncReason::boot);
  state.next_attempt_ms = 2000;
  EXPECT_EQ(due_key_sync_reason(state, 1999), std::nullopt);
  EXPECT_EQ(due_key_sync_reason(state, 2000), KeySyncReason::boot);
  // With nothing pending only the age counts: last synced at 1000, the state is due at 86,401,000
  // and not a millisecond sooner.
  state.pending = KeySyncReason::none;
  EXPECT_EQ(due_key_sync_reason(state, 1000 + daily_key_refresh_ms - 1), std::nullopt);
  EXPECT_EQ(due_key_sync_reason(state, 1000 + daily_key_refresh_ms), KeySyncReason::daily_refresh);
  EXPECT_EQ(due_key_sync_reason(state, 0), std::nullopt);  // a clock that went back is never due
}

TEST(KeySyncState, FailuresWaitLongerUpToHalfAnHour) {
  KeySyncState state = member_keys_state(std::nullopt, 0);
  std::vector<std::uint64_t> waits;
  // The wait doubles from 60; the sixth would be 1920 and is capped at 1800, as are those after
  // it.
  for (int i = 0; i < 7; ++i) waits.push_back(note_key_sync_failure(state, 10'000));
  EXPECT_EQ(waits, (std::vector<std::uint64_t>{60, 120, 240, 480, 960, 1800, 1800}));
  EXPECT_EQ(state.next_attempt_ms, 10'000 + 1'800'000);
  EXPECT_EQ(state.pending, KeySyncReason::boot);  // the reason stays for the retry
  // The counter must stop at its maximum: wrapping to 0 would start the waits at 60 seconds again.
  state.consecutive_failures = UINT32_MAX;
  EXPECT_EQ(note_key_sync_failure(state, 0), 1800u);
  EXPECT_EQ(state.consecutive_failures, UINT32_MAX);
}

// The roles of the table the hub's gates and the page's capabilities are tested from too
// (hub/api/member_keys_test.cpp, app/web/vessel/roles.test.ts).
TEST(KeySignature, KeysCountedForTheSignature) {
  std::ifstream in(testing_support::source_path("common/testdata/roles.json"));
  ASSERT_TRUE(in) << "common/testdata/roles.json";
  const auto roles = nlohmann::json::parse(in)["roles"];
  // An empty table would let the loop below pass without checking a role.
  ASSERT_FALSE(roles.empty());
  for (const auto& row : roles) {
    const std::string role = row["role"];
    EXPECT_EQ(key_counts_for_signature({"k", "u", role}), row["keySignature"].get<bool>()) << role;
    EXPECT_FALSE(key_counts_for_signature({"", "u", role})) << "an empty key never counts: " << role;
  }
}

}  // namespace
}  // namespace hub
