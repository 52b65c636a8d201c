// A router's "modem.measurement" item and the uplink it reports.

#include <gtest/gtest.h>

#include "hub/cloud/modem_report.hpp"

namespace hub {
namespace {

TEST(ModemReport, UplinkTakesTheLastPairOfEachName) {
  // The later "up" wins, "mode" is ignored, and the empty "upSrc" must come out as present but
  // empty, not as absent.
  const ReportParams params = {{"up", "1"}, {"wan", "lte"}, {"up", "0"}, {"upSrc", ""}, {"mode", "5G"}};
  EXPECT_EQ(uplink_from_params(params), (UplinkState{"0", "lte", ""}));
  EXPECT_EQ(uplink_from_params({{"Up", "1"}}), UplinkState{}) << "names are case-sensitive";
}

TEST(ModemReport, ItemDropsPerWanCountersAndAddsTheCellularTraffic) {
  const ReportParams params = {{"up", "1"}, {"wanKb_wan1", "10"}, {"signal", "-70"}, {"wanKb_cellular", "3"}};
  using Params = std::map<std::string, std::string>;
  // With no cellular traffic to add, even the incoming wanKb_cellular is dropped, as it shares the
  // counters' prefix.
  EXPECT_EQ(modem_measurement_item("r1", params, 0).params, (Params{{"up", "1"}, {"signal", "-70"}}));
  // The counters go before the total is added, so 512 stands in place of the reported 3.
  EXPECT_EQ(modem_measurement_item("r1", params, 512).params,
            (Params{{"signal", "-70"}, {"up", "1"}, {"wanKb_cellular", "512"}}));

  const auto item = modem_measurement_item("r1", ReportParams{{"up", "1"}, {"up", "0"}}, 0);
  EXPECT_EQ(item.device, "r1");
  EXPECT_EQ(item.event, "modem.measurement");
  EXPECT_EQ(item.params, (std::map<std::string, std::string>{{"up", "0"}})) << "a repeated name keeps its last value";
}

}  // namespace
}  // namespace hub
