#include "hub/net/lan_addresses.hpp"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace hub {
namespace {

// Each octet is judged by its value, not its length: the last row but two has a long run of zeros
// before a 4 and is accepted, while an equally long run of nines must be refused instead of
// wrapping round to a small number.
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

TEST(LanAddresses, OnlyPrivateAddressesArePrivate) {
  struct Case {
    std::string_view address;
    bool is_private;
  } cases[] = {
      {"10.0.0.1", true},     {"10.255.255.254", true},
      {"172.16.0.1", true},   {"172.31.255.1", true},
      {"172.15.0.1", false},  {"172.32.0.1", false},
      {"192.168.1.5", true},  {"192.169.1.5", false},
      {"169.254.3.4", false}, {"8.8.8.8", false},
      {"127.0.0.1", false},   {"010.0.0.1", false},
      {"192.168.1", false},   {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_private_ipv4(c.address), c.is_private) << c.address;
}

TEST(LanAddresses, SweepCoversEachPrivateNetworkOnceWithoutTheHubItself) {
  struct Case {
    std::vector<std::string> addresses;
    std::vector<std::string> prefixes;
    // 254 hosts for each prefix less the hub's own addresses: 254 - 2 = 252 for two addresses in
    // one network, 2 * 254 - 3 = 505 for three addresses in two.
    std::size_t hosts;
  } cases[] = {
      {{"192.168.1.5"}, {"192.168.1"}, 253},
      {{"10.77.0.1", "10.77.0.2"}, {"10.77.0"}, 252},
      {{"192.168.1.5", "10.0.0.9", "192.168.1.7"}, {"192.168.1", "10.0.0"}, 505},
      {{"203.0.113.4"}, {}, 0},
      {{"169.254.10.1"}, {}, 0},
      {{}, {}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(private_prefixes24(c.addresses), c.prefixes) << c.addresses.size();
    const auto hosts = lan_sweep_hosts(c.addresses);
    EXPECT_EQ(hosts.size(), c.hosts);
    for (const auto& own : c.addresses) EXPECT_EQ(std::count(hosts.begin(), hosts.end(), own), 0) << own;
  }
  const std::vector<std::string> one = {"192.168.1.5"};
  const auto hosts = lan_sweep_hosts(one);
  ASSERT_EQ(hosts.size(), 253u);
  EXPECT_EQ(hosts.front(), "192.168.1.1");
  // Index 3 is .4 and index 4 is .6: the hub's own .5 is skipped, so from there on the index runs
  // one further behind the last octet.
  EXPECT_EQ(hosts[3], "192.168.1.4");
  EXPECT_EQ(hosts[4], "192.168.1.6");
  EXPECT_EQ(hosts.back(), "192.168.1.254");
}

TEST(LanAddresses, OneAddressWhenOneRouteCoversAllTargets) {
  // The test namespace routes everything through lo, whose first address is the source.
  const auto addresses = lan_ipv4_addresses();
  ASSERT_EQ(addresses.size(), 1u);
  EXPECT_EQ(addresses[0], "10.77.0.1");
}

TEST(LanAddresses, NoNetworkGivesNoAddress) {
  // A child in a network namespace of its own without any route.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Unsharing affects only the child, so the parent keeps its network for the later tests. The
  // child must leave through _exit, or it would go on running the test program as a second copy.
  // Its status tells the cases apart: 0 no address, 1 an address found, 2 no namespace could be
  // made.
  if (child == 0) {
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(2);
    ::_exit(lan_ipv4_addresses().empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LanAddresses, ASearchCoversEveryAttachedNetworkUpToABound) {
  using Nets = std::vector<InterfaceAddress>;
  struct Case {
    const char* name;
    Nets attached;
    std::vector<std::string> blocks;
  } cases[] = {
      {"a /24", {{"10.77.0.2", 24}}, {"10.77.0.0/24"}},
      {"two networks, one of them a /23", {{"192.168.1.40", 24}, {"10.1.3.9", 23}}, {"192.168.1.0/24", "10.1.2.0/23"}},
      {"a /16 is searched in the /22 around the hub", {{"172.16.9.200", 16}}, {"172.16.8.0/22"}},
      {"a network seen twice, and one inside another",
       {{"10.0.0.5", 24}, {"10.0.0.6", 24}, {"10.0.0.7", 22}},
       {"10.0.0.0/24"}},
      {"no LAN in a /31 or /32", {{"10.9.9.9", 32}, {"10.8.8.8", 31}, {"10.7.7.7", 30}}, {"10.7.7.4/30"}},
      {"public and loopback addresses are no LAN", {{"8.8.8.8", 24}, {"127.0.0.1", 8}}, {}},
      // Two /22s are 2,044 hosts: a third network would pass the bound and is left out.
      {"at most 2,048 hosts", {{"10.0.0.1", 22}, {"10.1.0.1", 22}, {"10.2.0.1", 24}}, {"10.0.0.0/22", "10.1.0.0/22"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> blocks;
    std::size_t hosts = 0;
    for (const auto& range : lan_search_ranges(c.attached)) {
      blocks.push_back(range.cidr);
      // Both ends are hosts to visit, hence the + 1: .1 to .254 gives 254.
      hosts += range.last - range.first + 1;
    }
    EXPECT_EQ(blocks, c.blocks) << c.name;
    EXPECT_LE(hosts, lan_search_host_cap) << c.name;
  }
  // The block's text names the whole network, but the range leaves out its first and last address,
  // .0 and .255.
  const auto ranges = lan_search_ranges(Nets{{"10.77.0.2", 24}});
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ipv4_text(ranges[0].first), "10.77.0.1");
  EXPECT_EQ(ipv4_text(ranges[0].last), "10.77.0.254");
}

TEST(LanAddresses, TheTestsNamespaceHasItsTwoAddressesAttached) {
  const auto attached = attached_private_ipv4();
  // Looks for the pair of address and prefix length anywhere in the list, so further interfaces or
  // another order do not fail the test.
  EXPECT_NE(std::find(attached.begin(), attached.end(), InterfaceAddress{"10.77.0.1", 24}), attached.end());
  EXPECT_NE(std::find(attached.begin(), attached.end(), InterfaceAddress{"10.77.0.2", 24}), attached.end());
}

}  // namespace
}  // namespace hub
