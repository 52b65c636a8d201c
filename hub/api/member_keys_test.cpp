// The member-key check and the role gates.

#include "hub/api/member_keys.hpp"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <fstream>

#include <nlohmann/json.hpp>

#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/build_paths.hpp"
#include "testing/temp_dir.hpp"

namespace {

using hub::HttpHeaders;
using hub::KeySyncReason;
using hub::KeySyncState;
using hub::MemberIdentity;
using hub::MemberKey;

HttpHeaders key_header(std::string value, std::string name = "x-ovik-key") {
  HttpHeaders h;
  h.add(std::move(name), std::move(value));
  return h;
}

TEST(MemberKeys, PresentedKeyIsTheFirstHeaderValueWhenPrintable) {
  struct Case {
    HttpHeaders headers;
    std::string expected;
  };
  // Two headers whose names differ only in case: the lookup must treat them as one name and give
  // the value added first.
  HttpHeaders twice = key_header("first");
  twice.add("X-OVIK-KEY", "second");
  const Case cases[] = {
      {HttpHeaders{}, ""},
      {key_header("abc"), "abc"},
      {key_header("abc", "X-Ovik-Key"), "abc"},
      {twice, "first"},
      {key_header(" a\tb "), " a\tb "},  // kept as it is
      {key_header("caf\xc3\xa9"), ""},   // a byte above 0x7E
      {key_header(std::string("a\x01", 2)), ""},
      {key_header("a\x7f"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(hub::presented_member_key(c.headers), c.expected);
}

TEST(MemberKeys, MatchIsExactAndTheLastEqualEntryWins) {
  // "alpha" is stored twice with different members, so a scan that stopped at the first hit would
  // give u1 instead of u3. The entry with an empty key would match an empty presented key if that
  // were not turned away first.
  const std::vector<MemberKey> keys = {
      {"alpha", "u1", "owner"}, {"", "u0", "owner"}, {"beta", "u2", "monitor"}, {"alpha", "u3", "control"}};
  struct Case {
    std::string presented;
    std::optional<MemberIdentity> expected;
  };
  const Case cases[] = {
      {"alpha", MemberIdentity{"u3", "control"}},
      {"beta", MemberIdentity{"u2", "monitor"}},
      {"", std::nullopt},  // never matches, not even the empty stored key
      {"beta ", std::nullopt},
      {"BETA", std::nullopt},
      {"bet", std::nullopt},
      {"gamma", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hub::match_member_key(keys, c.presented), c.expected) << c.presented;
  EXPECT_EQ(hub::match_member_key({}, "alpha"), std::nullopt);
}

TEST(MemberKeys, UnknownKeyRefreshAtMostOncePerMinute) {
  KeySyncState state;
  // A fresh state starts with the boot reason pending, as the second half shows, so it is cleared
  // here to let the unknown key be recorded.
  state.pending = KeySyncReason::none;
  const std::int64_t t0 = 1'700'000'000'000;
  struct Step {
    std::int64_t at;
    bool due;
  };
  // The steps share one state, so their order matters: only a due step moves the time the next
  // ones are measured from. After the one at 61,000, the call 59,999 ms later is refused, and the
  // one at 121,000, exactly 60,000 ms later, is due.
  const Step steps[] = {
      {t0, true},
      {t0 + 30'000, false},
      {t0 + 59'999, false},
      {t0 + 61'000, true},
      {t0 + 61'000 - 3'600'000, false},  // the clock set back an hour stays quiet
      {t0 + 61'000 + 59'999, false},
      {t0 + 121'000, true},
  };
  for (const auto& s : steps) EXPECT_EQ(hub::note_unknown_key(state, s.at), s.due) << s.at - t0;
  EXPECT_EQ(state.pending, KeySyncReason::unknown_key);

  KeySyncState booting;  // the boot reason still pending is left as it is
  // Due even though the reason is not replaced: the return value and the time follow the interval
  // alone.
  EXPECT_TRUE(hub::note_unknown_key(booting, t0));
  EXPECT_EQ(booting.pending, KeySyncReason::boot);
  EXPECT_EQ(booting.last_unknown_key_refresh_ms, t0);
}

TEST(MemberKeys, AuthenticateLogsAndWakesOnlyForANewUnknownKey) {
  testing_support::TempDir state;
  auto ctx = hub::build_hub_context(state.path(), "https://cloud.invalid");
  ctx->member_keys.unshared() = {{"good", "u1", "admin"}};
  std::int64_t now = 1'700'000'000'000;
  // Reads the local by reference, so moving `now` moves the hub's clock without any waiting.
  ctx->wall_now = [&now] { return now; };

  boost::asio::io_context io;
  // Runs one authentication to its end on this thread. The references it captures stay valid
  // because run() returns only when the coroutine has finished.
  auto check = [&](const HttpHeaders& headers) {
    std::optional<MemberIdentity> out;
    boost::asio::co_spawn(
        io, [&]() -> boost::asio::awaitable<void> { out = co_await hub::authenticate_member_key(*ctx, headers); },
        boost::asio::detached);
    // run() leaves the context stopped once it is out of work; without a restart, the second check
    // would return at once with nothing run.
    io.restart();
    io.run();
    return out;
  };

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(check(key_header("good")), (MemberIdentity{"u1", "admin"}));
  // No header and a header with a byte above 0x7E both come out as an empty key, which returns
  // before the sync state is touched.
  EXPECT_EQ(check(HttpHeaders{}), std::nullopt);
  EXPECT_EQ(check(key_header("caf\xc3\xa9")), std::nullopt);
  EXPECT_FALSE(ctx->key_sync_wake.try_take());  // no key, no refresh
  EXPECT_EQ(check(key_header("bad")), std::nullopt);
  // Still inside the 60,000 ms interval, so the second unknown key, though a different text,
  // neither logs nor wakes.
  now += 30'000;
  EXPECT_EQ(check(key_header("worse")), std::nullopt);
  const std::string log = ::testing::internal::GetCapturedStderr();
  const std::string line = "hub: an unknown key was presented - refreshing the member keys";
  ASSERT_NE(log.find(line), std::string::npos);
  // Searching again from one character past the first hit proves that the line was logged once.
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
  EXPECT_TRUE(ctx->key_sync_wake.try_take());
  EXPECT_FALSE(ctx->key_sync_wake.try_take());
}

// The roles of the table the key signature and the page's capabilities are tested from too
// (hub/cloud/key_sync_test.cpp, app/web/vessel/roles.test.ts). Texts are compared exactly.
TEST(RoleGates, EachRoleOfTheSharedTable) {
  std::ifstream in(testing_support::source_path("common/testdata/roles.json"));
  ASSERT_TRUE(in) << "common/testdata/roles.json";
  const auto roles = nlohmann::json::parse(in)["roles"];
  // An empty table would let the loop below pass without checking a single role.
  ASSERT_FALSE(roles.empty());
  for (const auto& row : roles) {
    const std::string role = row["role"];
    EXPECT_EQ(hub::role_is_owner_or_coowner(role), row["hubCoowner"].get<bool>()) << role;
    EXPECT_EQ(hub::role_is_control_or_above(role), row["hubControl"].get<bool>()) << role;
    EXPECT_EQ(hub::role_is_member(role), row["hubMember"].get<bool>()) << role;
    EXPECT_EQ(hub::role_is_viewer(role), row["hubView"].get<bool>()) << role;
  }
}

}  // namespace
