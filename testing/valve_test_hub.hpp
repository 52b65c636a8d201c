#pragma once

// For the valve tests: the cloud test hub (a registered hub context over a temporary state folder,
// an injected wall clock, a run time on its own thread so that a test can hold a lock while a
// command runs) with a cloud that is not there, so reports wait in the hub, and a hub.json whose
// LinkTap gateway is a fake one on loopback.

#include <string>
#include <vector>

#include "hub/core/hub_config.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/cloud_test_hub.hpp"
#include "testing/fake_linktap_gateway.hpp"

namespace hub::valve_test {

using cloud_test::T0;

// A base of its own, so that the gateway is up before the hub is built and outlives its run time.
struct WithFakeGateway {
  testing_support::FakeLinkTapGateway gateway;
};

class ValveTestHub : public WithFakeGateway, public cloud_test::CloudTestHub {
 public:
  ValveTestHub() : cloud_test::CloudTestHub(std::string(cloud_test::absent_cloud_base)) {
    HubConfig config;
    config.linktap = {gateway.host(), "G1", {"A1", " B2 "}};
    save(config);
    cloud_test::register_hub(state.path());
  }

  // Every report the hub holds for the cloud, oldest first.
  std::vector<ReportItem> held_reports() { return cloud_test::held_reports(*ctx); }

  // The supervision's valve state for the configured gateway, as it would build it.
  void build_valve_state(VolumeUnit unit = VolumeUnit::litre) {
    auto built = new_linktap_state({gateway.host(), "G1"}, {"A1", "B2"}, ValveProfile{600, 378.0, false});
    built.unit = unit;
    ctx->valve_state.unshared() = std::move(built);
  }
  LinkTapState& valve_state() { return *ctx->valve_state.unshared(); }
};

}  // namespace hub::valve_test
