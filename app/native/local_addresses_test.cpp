// The address commands against the kernel's tables in this test's own network namespace, which
// each test reshapes with ip(8): veth pairs stand in for adapters (their peer down: no carrier).

#include "app/native/local_addresses.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/process.hpp"

namespace app::native {
namespace {

using json = nlohmann::json;

in_addr ip(const char* text) {
  in_addr a{};
  ::inet_pton(AF_INET, text, &a);
  return a;
}

void run_ip(const std::string& words) {
  std::vector<std::string> args;
  for (std::size_t start = 0; start < words.size();) {
    const auto end = words.find(' ', start);
    args.push_back(words.substr(start, end - start));
    start = end == std::string::npos ? words.size() : end + 1;
  }
  testing_support::ChildProcess ip_tool("/bin/ip", {args, {}});
  ASSERT_EQ(ip_tool.wait_exit(std::chrono::seconds(60)), 0) << "ip " << words << ": " << ip_tool.stderr_text();
}

// Two ends of a link; `carrier` false leaves the far end down, so the near one has no carrier.
void add_link(const std::string& near, const std::string& far, bool carrier = true) {
  run_ip("link add " + near + " type veth peer name " + far);
  run_ip("link set " + near + " up");
  if (carrier) run_ip("link set " + far + " up");
}

std::string answer(Answer (*command)(const NativeCall&)) {
  return answer_json(command(NativeCall{"test", json::object(), nullptr, nullptr}));
}

TEST(PrivateIpv4, IsTheThreePrivateRangesOnly) {
  const struct {
    const char* address;
    bool private_range;
  } cases[] = {
      {"10.0.0.0", true},       {"10.255.255.255", true}, {"172.15.0.1", false}, {"172.16.0.1", true},
      {"172.31.255.254", true}, {"172.32.0.1", false},    {"192.168.0.1", true}, {"192.169.0.1", false},
      {"127.0.0.1", false},     {"169.254.10.1", false},  {"100.64.0.1", false}, {"203.0.113.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_private_ipv4(ip(c.address)), c.private_range) << c.address;
}

TEST(LocalAddresses, AnswerFromTheKernelsTables) {
  // The namespace arrives with loopback holding 127.0.0.1, 10.77.0.1 and 10.77.0.2 and a default
  // route over it; the LAN here is built afresh.
  run_ip("route del default");
  // The main adapter: a private address, then a public one; a default route through a gateway the
  // neighbour table knows.
  add_link("lan0", "lan0peer");
  run_ip("addr add 192.168.50.2/24 dev lan0");
  run_ip("addr add 203.0.113.7/24 dev lan0");
  run_ip("route add default via 192.168.50.1 dev lan0 metric 100");
  run_ip("neigh replace 192.168.50.1 lladdr 02:00:00:00:50:01 dev lan0 nud permanent");
  // An adapter that is down: its address counts, its gateway does not.
  add_link("down0", "down0peer", false);
  run_ip("addr add 10.9.0.5/24 dev down0");
  run_ip("route add default via 10.9.0.1 dev down0 metric 200 onlink");
  run_ip("neigh replace 10.9.0.1 lladdr 02:00:00:00:09:01 dev down0 nud permanent");
  // A second adapter on the same LAN with the same gateway: listed once.
  add_link("wifi0", "wifi0peer");
  run_ip("addr add 192.168.50.3/24 dev wifi0");
  run_ip("route add default via 192.168.50.1 dev wifi0 metric 300");
  run_ip("neigh replace 192.168.50.1 lladdr 02:00:00:00:50:01 dev wifi0 nud permanent");
  // A gateway outside the private ranges, known to the neighbour table: not listed.
  add_link("cgn0", "cgn0peer");
  run_ip("addr add 100.64.0.2/24 dev cgn0");
  run_ip("route add default via 100.64.0.1 dev cgn0 metric 400");
  run_ip("neigh replace 100.64.0.1 lladdr 02:00:00:00:64:01 dev cgn0 nud permanent");
  // A private gateway that never answers for its hardware address: not listed.
  add_link("mute0", "mute0peer");
  run_ip("addr add 172.16.5.2/24 dev mute0");
  run_ip("route add default via 172.16.5.1 dev mute0 metric 500");

  EXPECT_EQ(answer(local_ipv4s), R"(["10.77.0.1","10.77.0.2","192.168.50.2","10.9.0.5","192.168.50.3","172.16.5.2"])");
  EXPECT_EQ(answer(get_local_ip), R"("192.168.50.2")") << "the first adapter with a default route";
  EXPECT_EQ(answer(default_gateways), R"(["192.168.50.1"])");
}

TEST(LocalAddresses, TheMainAddressIsTheFirstOfItsAdapterWhateverItsRange) {
  run_ip("route del default");
  add_link("pub0", "pub0peer");
  run_ip("addr add 203.0.113.9/24 dev pub0");
  run_ip("addr add 192.168.9.9/24 dev pub0");
  run_ip("route add default via 203.0.113.1 dev pub0");
  EXPECT_EQ(answer(get_local_ip), R"("203.0.113.9")");
  EXPECT_EQ(answer(local_ipv4s), R"(["10.77.0.1","10.77.0.2","192.168.9.9"])");
}

TEST(LocalAddresses, WithoutADefaultRouteThereIsNoMainAddressAndNoGateway) {
  run_ip("route del default");
  EXPECT_EQ(
      answer(get_local_ip),
      R"("Could not determine local IP: The Local IP Address wasn't available in the network interfaces list/table")");
  EXPECT_EQ(answer(default_gateways), "[]");
  EXPECT_EQ(answer(local_ipv4s), R"(["10.77.0.1","10.77.0.2"])") << "loopback's own address is not private";
}

TEST(LocalAddresses, ADefaultRouteWithoutAGatewayGivesNoGateway) {
  // As the namespace arrives: a default route straight over loopback.
  EXPECT_EQ(answer(get_local_ip), R"("127.0.0.1")");
  EXPECT_EQ(answer(default_gateways), "[]");
}

}  // namespace
}  // namespace app::native
