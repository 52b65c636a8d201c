// What a delivered answer steers: valve profiles, the anchor watch, the member-key signature and
// the cloud's commands, each handled at most once per run.

#include "hub/run/answer_steering.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "hub/cloud/answer_commands.hpp"
#include "hub/cloud/key_sync.hpp"
#include "hub/valves/valve_state.hpp"
#include "testing/cloud_test_hub.hpp"

namespace hub {
namespace {

using cloud_test::CloudTestHub;
using cloud_test::T0;
using nlohmann::json;

const std::string sig_a(64, 'a');
const std::string sig_b(64, 'b');

class CloudCommands : public ::testing::Test {
 protected:
  std::string apply(std::string_view answer) {
    ::testing::internal::CaptureStderr();
    hub.run(apply_cloud_commands(*hub.ctx, hub.ctx->http, json::parse(answer)));
    return ::testing::internal::GetCapturedStderr();
  }
  std::vector<std::string>& acks() { return hub.ctx->pending_acks.unshared(); }
  // The acknowledgements as the run time holds them, while a task of its own may add one.
  std::vector<std::string> held_acks() {
    return hub.run([](HubContext& ctx) -> boost::asio::awaitable<std::vector<std::string>> {
      co_return *co_await ctx.pending_acks.lock();
    }(*hub.ctx));
  }
  bool wait_for_ack(const std::string& id) {
    for (int i = 0; i < 3000; ++i) {
      const auto held = held_acks();
      if (std::find(held.begin(), held.end(), id) != held.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  CloudTestHub hub{"https://cloud.invalid"};
};

TEST_F(CloudCommands, UnsupportedCommandsAreAcknowledgedOnce) {
  const std::string log = apply(R"({"commands":[{"id":"c1","cmd":"reboot"},{"id":"c2","cmd":"Self_Update"},)"
                                R"("text",{"id":"","cmd":"x"},{"id":"c3"},{"id":"c4","cmd":""},{"id":5,"cmd":"x"}]})");
  EXPECT_NE(log.find("hub: unsupported cloud command 'reboot' (id c1) - acknowledging"), std::string::npos) << log;
  EXPECT_NE(log.find("hub: unsupported cloud command 'Self_Update' (id c2) - acknowledging"), std::string::npos);
  EXPECT_EQ(acks(), (std::vector<std::string>{"c1", "c2"}));

  // The same ids again, however often: nothing logged, nothing acknowledged.
  acks().clear();
  EXPECT_EQ(apply(R"({"commands":[{"id":"c1","cmd":"reboot"},{"id":"c2","cmd":"x"}]})"), "");
  EXPECT_TRUE(acks().empty());
}

TEST_F(CloudCommands, SelfUpdateThatCannotInstallIsAcknowledged) {
  // No release host answers in this namespace: the install fails and the command is acknowledged.
  ::testing::internal::CaptureStderr();
  hub.run(
      apply_cloud_commands(*hub.ctx, hub.ctx->http, json::parse(R"({"commands":[{"id":"u1","cmd":"self_update"}]})")));
  EXPECT_TRUE(wait_for_ack("u1"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("hub: cloud self-update command received (id u1)"), std::string::npos) << log;
  const auto failed = log.find("hub: cloud self-update failed: ");
  ASSERT_NE(failed, std::string::npos) << log;
  EXPECT_NE(log.find("; acknowledging", failed), std::string::npos) << log;
  EXPECT_EQ(held_acks(), (std::vector<std::string>{"u1"}));
}

TEST_F(CloudCommands, TheHandledSetIsEmptiedAboveItsLimit) {
  auto& handled = hub.ctx->handled_command_ids.unshared();
  for (int i = 0; i < 256; ++i) handled.insert("old" + std::to_string(i));
  apply(R"({})");
  EXPECT_EQ(handled.size(), 256u);
  EXPECT_NE(apply(R"({"commands":[{"id":"new","cmd":"x"}]})").find("(id new)"), std::string::npos);
  EXPECT_TRUE(handled.empty());
  EXPECT_EQ(acks(), (std::vector<std::string>{"new"}));
}

TEST_F(CloudCommands, AnchorSettingsArmAndDisarmTheWatch) {
  auto& position = hub.ctx->live.unshared().position;
  position.watch_states["g1"].sig = 3;
  EXPECT_EQ(apply(R"({"anchor":{"sig":0}})"), "");  // nothing held: nothing to disarm
  EXPECT_FALSE(hub.ctx->gps_wake.try_take());

  std::string log = apply(R"({"anchor":{"sig":7,"lat":51.5,"lon":"-1.25","radiusM":50}})");
  EXPECT_NE(log.find("watch: armed (sig 7, anchor radius 50m warn 0m)"), std::string::npos) << log;
  ASSERT_TRUE(position.watch_settings);
  EXPECT_EQ(position.watch_settings->radiusM, 50);
  EXPECT_EQ(position.watch_states.at("g1").sig, 7u);
  EXPECT_TRUE(position.watch_states.at("g1").anchor_armed);
  EXPECT_TRUE(hub.ctx->gps_wake.try_take());
  EXPECT_TRUE(hub.ctx->router_wake.try_take());

  // The same sig with another radius: ignored.
  EXPECT_EQ(apply(R"({"anchor":{"sig":7,"lat":51.5,"lon":-1.25,"radiusM":80}})"), "");
  EXPECT_EQ(position.watch_settings->radiusM, 50);
  EXPECT_FALSE(hub.ctx->gps_wake.try_take());

  log = apply(R"({"anchor":{"sig":0}})");
  EXPECT_NE(log.find("watch: disarmed by cloud config"), std::string::npos) << log;
  EXPECT_FALSE(position.watch_settings);
  EXPECT_EQ(position.watch_states.at("g1").sig, 0u);
  EXPECT_FALSE(position.watch_states.at("g1").anchor_armed);
  EXPECT_TRUE(position.watch_states.at("g1").disarm_pending);
  EXPECT_TRUE(hub.ctx->gps_wake.try_take());
  EXPECT_TRUE(hub.ctx->router_wake.try_take());
}

TEST_F(CloudCommands, AnAnnouncedSignatureMakesAKeySyncDue) {
  auto& sync = hub.ctx->key_sync.unshared();
  sync = member_keys_state(sig_a, T0 - 1000);
  sync.pending = KeySyncReason::none;

  // The held signature again: a confirmation, no sync.
  apply(R"({"keysSig":")" + sig_a + R"("})");
  EXPECT_EQ(sync.last_sync_ms, T0);
  EXPECT_FALSE(hub.ctx->key_sync_wake.try_take());

  // Another one: kept as announced, and the sync is due for the signature change.
  apply(R"({"keysSig":")" + sig_b + R"("})");
  EXPECT_EQ(sync.announced_signature, sig_b);
  EXPECT_EQ(sync.pending, KeySyncReason::signature_changed);
  EXPECT_TRUE(hub.ctx->key_sync_wake.try_take());

  // A reason already pending stays; a retry time not yet come holds the sync back.
  sync.pending = KeySyncReason::unknown_key;
  sync.next_attempt_ms = T0 + 1;
  apply(R"({"keysSig":")" + std::string(64, 'c') + R"("})");
  EXPECT_EQ(sync.pending, KeySyncReason::unknown_key);
  EXPECT_FALSE(hub.ctx->key_sync_wake.try_take());

  // No signature at all, the last sync a day and an hour ago: the daily refresh is due.
  sync = member_keys_state(sig_a, T0 - 25 * 3'600'000LL);
  sync.pending = KeySyncReason::none;
  apply(R"({"keysSig":"not a signature"})");
  EXPECT_TRUE(hub.ctx->key_sync_wake.try_take());
}

TEST_F(CloudCommands, ValveProfilesReachOnlyWatchedValves) {
  auto state = new_linktap_state({"10.77.0.9", "G1"}, {"A1", "B2"}, ValveProfile{600, 378, false});
  state.valves["B2"].profile_override = CloudValveProfile{5, 1.0, true};
  hub.ctx->valve_state.unshared() = std::move(state);
  apply(R"({"linktap":{"profiles":{" A1 ":{"durationSecs":900,"volumeCapL":10,"autoRestart":true},)"
        R"("B2":{"durationSecs":-5,"volumeCapL":"3"},"ZZ":{"durationSecs":1}}}})");
  const auto& valves = hub.ctx->valve_state.unshared()->valves;
  EXPECT_EQ(valves.at("A1").profile_override, (CloudValveProfile{900, 10.0, true}));
  // Members absent from the cloud's profile become absent.
  EXPECT_EQ(valves.at("B2").profile_override, (CloudValveProfile{}));
  EXPECT_FALSE(valves.contains("ZZ"));
  EXPECT_EQ(find_valve_state(*hub.ctx->valve_state.unshared(), "A1").duration_secs, 900u);

  // An empty map or no valve state changes nothing.
  apply(R"({"linktap":{"profiles":{}}})");
  EXPECT_EQ(valves.at("A1").profile_override, (CloudValveProfile{900, 10.0, true}));
  hub.ctx->valve_state.unshared().reset();
  apply(R"({"linktap":{"profiles":{"A1":{}}}})");
}

TEST(CloudCommandRecord, NeedsANonEmptyIdAndCmd) {
  struct Case {
    const char* value;
    std::optional<CloudCommand> expected;
  };
  const Case cases[] = {
      {R"({"id":"c1","cmd":"reboot","extra":1})", CloudCommand{"c1", "reboot"}},
      {R"({"id":"","cmd":"reboot"})", std::nullopt},
      {R"({"id":"c1"})", std::nullopt},
      {R"({"id":"c1","cmd":7})", std::nullopt},
      {R"("c1")", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_cloud_command(json::parse(c.value)), c.expected) << c.value;
}

}  // namespace
}  // namespace hub
