/*
 * Holds the table of vendor rows to its rules, and checks the default values and the sign-in
 * question beside it. The main test builds a client from each row and compares three things for
 * every action: what the row says, which capability it shows, and what the router calls answer
 * when asked anyway. A new row in the table is covered without a change here.
 */
#include "hub/routers/router_vendors.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/async_run.hpp"

namespace hub {
namespace {

using testing_support::run_task;

TEST(RouterVendors, RouterFieldDefaults) {
  EXPECT_EQ(default_router_name(std::nullopt), "Router");
  // An empty name counts as given and is kept; only an absent one becomes "Router".
  EXPECT_EQ(default_router_name(std::string()), "");
  EXPECT_EQ(default_router_name(std::string("Bow")), "Bow");

  const RouterConfig empty = router_config_or_default(std::nullopt);
  EXPECT_TRUE(empty.id.empty() && empty.vendor.empty() && empty.password.empty());
  EXPECT_EQ(empty.port, 0);
  EXPECT_EQ(empty.pollSecs, 0u);
  EXPECT_FALSE(empty.gpsEnabled);
  EXPECT_TRUE(empty.enabled);
  RouterConfig stored;
  stored.id = "r1";
  // Differs from the default of true, so an answer made of defaults instead of the stored record
  // would fail the comparison.
  stored.enabled = false;
  EXPECT_EQ(router_config_or_default(stored), stored);
}

bool has_capability(const RouterVendor& row, std::string_view name) {
  return std::find(row.capabilities.begin(), row.capabilities.end(), name) != row.capabilities.end();
}

// Every action a stored router's command takes, against every row: the row does it (no refusal,
// and the capability it shows says so) or refuses it with the member's sentence, and a refused
// action asked for anyway answers that same sentence without a request. The client points at a
// loopback port nothing answers, so a request made by mistake fails instead of succeeding.
TEST(RouterVendors, EveryRowAnswersEveryOperationOrRefusesIt) {
  const auto http = *make_router_http_client(std::chrono::seconds(5));
  for (const auto& row : router_vendors()) {
    SCOPED_TRACE(std::string(row.vendor));
    const RouterClient client = row.build(http, {"127.0.0.1", 9, "admin", "secret", {}});
    // Stops the test on a mismatch, as the checks below would otherwise compare one vendor's row
    // with another vendor's client.
    ASSERT_EQ(router_vendor_of(client).vendor, row.vendor);
    const auto& ops = row.operations;
    EXPECT_TRUE(ops.identify && ops.read_wan && ops.read_location && ops.set_gps);
    // These two have no refusal phrase to look up, so no row may refuse them.
    for (const std::string_view always : {"refresh", "gps"}) {
      EXPECT_EQ(router_capability_texts(client, always), std::nullopt) << always;
    }

    struct Action {
      std::string_view name;
      std::optional<std::string_view> refused;
      bool done;
      std::string_view capability;
      std::function<std::optional<std::string>()> ask;  // the failure of asking anyway
    };
    // Generic because the calls return different expected types; it keeps just the error, and
    // success becomes an empty optional.
    auto failure = [](auto answer) -> std::optional<std::string> {
      if (answer) return std::nullopt;
      return answer.error();
    };
    // The action name and the capability name can differ: "password" is shown as "signin". The
    // lambdas hold the client by reference, which is fine as they run within this pass of the
    // loop.
    const Action actions[] = {
        {"reboot", ops.reboot.refused(), ops.reboot.run() != nullptr, "reboot",
         [&] { return failure(run_task(reboot_managed_router(client))); }},
        {"read", ops.read.refused(), ops.read.run() != nullptr, "read",
         [&] { return failure(run_task(read_router_raw(client, "/api/status"))); }},
        {"apn", ops.apn.refused(), ops.apn.run() != nullptr, "apn",
         [&] { return failure(run_task(read_router_apn(client))); }},
        {"password", ops.sign_in.refused(), ops.sign_in.run() != nullptr, "signin",
         [&] { return failure(run_task(sign_in_router(client))); }},
    };
    for (const auto& action : actions) {
      SCOPED_TRACE(std::string(action.name));
      // Both sides are booleans, so unequal means exactly one of them holds.
      EXPECT_NE(action.done, action.refused.has_value()) << "done or refused, never both or neither";
      EXPECT_EQ(has_capability(row, action.capability), action.done);
      if (action.done) {
        EXPECT_EQ(router_capability_texts(client, action.name), std::nullopt);
        // An action the row does is not asked for, since its request would go to the dead port and
        // fail.
        continue;
      }
      // Guards the dereference of the phrase below.
      ASSERT_TRUE(action.refused && !action.refused->empty());
      // Written out here rather than taken from router_refusal_text, so a change of the wording
      // there shows up as a failure.
      const std::string sentence = std::string(*action.refused) + " is not supported on a " +
                                   std::string(row.display_name) +
                                   " through the hub — use the device's own app or admin pages";
      EXPECT_EQ(router_capability_texts(client, action.name), sentence);
      EXPECT_EQ(action.ask(), sentence);
    }
    if (ops.apn.refused()) {
      // Writing the APN is a call of its own, which the "apn" action above does not reach because
      // it just reads.
      EXPECT_EQ(failure(run_task(write_router_apn(client, 0, ApnMode::manual, "x"))),
                router_capability_texts(client, "apn"));
    }
  }
}

TEST(RouterVendors, OnlyRoutersWithASignInKeepCredentials) {
  EXPECT_TRUE(router_signs_in("peplink"));
  EXPECT_TRUE(router_signs_in("cradlepoint"));
  EXPECT_FALSE(router_signs_in("starlink"));
  EXPECT_TRUE(router_signs_in("glinet")) << "an unknown vendor is refused elsewhere; it is not taken for a dish";
}

}  // namespace
}  // namespace hub
