/*
 * Checks the prefix parser against a table of texts, and the address discovery against the routes
 * of the network namespace the test runs in. The last case forks to get a namespace without
 * routes, so the test process keeps its own.
 */
#include "hub/valves/lan_addresses.hpp"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace hub {
namespace {

TEST(LanAddresses, PrefixOfUsableAddressesOnly) {
  struct Case {
    std::string_view address;
    std::optional<std::string_view> prefix;
  } cases[] = {
      {"192.168.1.20", "192.168.1"},
      {" 10.77.0.2\t", "10.77.0"},
      {"010.001.002.003", "010.001.002"},
      {"127.0.0.1", std::nullopt},
      {"0.1.2.3", std::nullopt},
      {"00.1.2.3", "00.1.2"},
      {"300.1.1.1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1..3.4", std::nullopt},
      {"1.2.3.", std::nullopt},
      {"1.2.3.x", std::nullopt},
      {"1.2.3.-4", std::nullopt},
      {"1.2.3.00000000000000000000004", "1.2.3"},
      {"1.2.3.99999999999999999999999", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ipv4_prefix24(c.address), c.prefix) << c.address;
}

TEST(LanAddresses, OneAddressWhenOneRouteCoversAllTargets) {
  // The test namespace routes everything through lo, whose first address is the source.
  const auto addresses = lan_ipv4_addresses();
  // An assertion, so that an empty list ends the test before its first element is read.
  ASSERT_EQ(addresses.size(), 1u);
  EXPECT_EQ(addresses[0], "10.77.0.1");
}

TEST(LanAddresses, NoNetworkGivesNoAddress) {
  // A child in a network namespace of its own without any route.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The exit code carries the result to the parent: 0 for no address, 1 for some, 2 when the
    // namespace could not be made. _exit skips the exit handlers inherited from the test process.
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(2);
    ::_exit(lan_ipv4_addresses().empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace hub
