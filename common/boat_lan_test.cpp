/*
 * Runs the address rules over a shared JSON table, then checks the unmapping by itself. Each row
 * gives an address text, the expected LAN and loopback verdicts and a reason that is printed when
 * the LAN check fails.
 */
#include "common/boat_lan.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/build_paths.hpp"

namespace common {
namespace boat_lan_test {

namespace ip = boost::asio::ip;

// The cases the front end's twin is tested from too.
TEST(BoatLan, EveryProgramJudgesThePeersOfTheSharedCasesAlike) {
  std::ifstream in(testing_support::source_path("common/testdata/lan_addresses.json"));
  ASSERT_TRUE(in) << "common/testdata/lan_addresses.json";
  const auto cases = nlohmann::json::parse(in).at("cases");
  // A table cut short would otherwise let the loop pass having checked little.
  ASSERT_GT(cases.size(), 30u);
  for (const auto& c : cases) {
    const std::string text = c.at("address");
    boost::system::error_code ec;
    const auto address = ip::make_address(text, ec);
    // Text that does not parse counts as neither LAN nor loopback, so such a row must expect false
    // for both.
    const bool lan = !ec && is_boat_lan_address(address);
    const bool loopback = !ec && is_loopback_address(address);
    EXPECT_EQ(lan, c.at("lan").get<bool>()) << text << " (" << c.at("why").get<std::string>() << ")";
    EXPECT_EQ(loopback, c.at("loopback").get<bool>()) << text;
    if (!ec && address.is_v4()) {
      EXPECT_EQ(is_boat_lan_address(address.to_v4()), lan) << text;
    }
  }
}

TEST(BoatLan, AMappedAddressStandsForItsIpv4Address) {
  EXPECT_EQ(unmapped_address(ip::make_address("::ffff:10.1.2.3")), ip::make_address("10.1.2.3"));
  EXPECT_EQ(unmapped_address(ip::make_address("fe80::1")), ip::make_address("fe80::1"));
  EXPECT_EQ(unmapped_address(ip::make_address("10.1.2.3")), ip::make_address("10.1.2.3"));
}

}  // namespace boat_lan_test
}  // namespace common
