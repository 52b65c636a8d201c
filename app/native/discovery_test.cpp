/*
 * Checks the gateway probe, the raw post, the discovery commands and the mDNS parser, mostly
 * against servers that the tests start on extra loopback addresses at port 80. One fixture adds
 * those addresses; a second builds on it with an mDNS responder process shared by the suite and
 * four gateways made anew for each test. A test runs a coroutine to its end and compares the
 * answer, the error text or the request bytes exactly, so a change of wording in the code under
 * test shows up here. Adding addresses and listening on port 80 need the matching rights in the
 * network namespace.
 */
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/native/gateway_discovery.hpp"
#include "app/native/linktap_probe.hpp"
#include "app/native/mdns_browser.hpp"
#include "app/native/raw_linktap_post.hpp"
#include "app/native/shelly_discovery.hpp"
#include "testing/build_paths.hpp"
#include "testing/fake_linktap_gateway.hpp"
#include "testing/netns_addresses.hpp"
#include "testing/one_request_server.hpp"
#include "testing/process.hpp"
#include "testing/test_waits.hpp"

namespace app::native {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing_support::FakeLinkTapGateway;
using testing_support::OneRequestServer;
using testing_support::run_to_end;

// Devices on addresses of the test's namespace, all on port 80 as real gateways are.
OneRequestServer device(const std::string& address,
                        std::function<std::optional<std::string>(const std::string&)> answer,
                        OneRequestServer::Unanswered unanswered = OneRequestServer::Unanswered::close) {
  // The server's handler keeps its own copy of `answer`, since the parameter is gone once this
  // returns. Whatever `answer` itself captured by reference must outlive the server. An empty
  // optional means no reply, and `unanswered` then decides whether the connection is closed or
  // held open.
  return OneRequestServer(address, 80, "cannot listen on " + address + ":80", unanswered,
                          [answer](const OneRequestServer::Request& r) { return answer(r.raw); });
}

class LanDevices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (int n : {5, 6, 7, 8, 9, 10, 21, 22, 200}) {
      ASSERT_TRUE(testing_support::add_loopback_address(fmt::format("10.77.0.{}", n)));
    }
    ASSERT_TRUE(testing_support::add_loopback_address("203.0.113.7"));
    ASSERT_TRUE(testing_support::add_loopback_address("100.64.0.9"));
  }
};

// --- the probe

TEST_F(LanDevices, TheProbeAcceptsAnyOfTheFourMarkersAnywhereInTheReply) {
  // The 404 row shows that the status does not matter, and the gw_id row that a header counts as
  // well as a body. The first refused row holds near misses: other letter case, a hyphen for the
  // underscore, and result without its quotes. The row after it would qualify but for its last
  // byte, which is not valid UTF-8.
  const std::pair<std::string, bool> replies[] = {
      {"HTTP/1.1 200 OK\r\n\r\n{\"ret\":0}", true},
      {"HTTP/1.1 404 Not Found\r\n\r\n{\"ret\":1}", true},
      {"HTTP/1.1 200 OK\r\n\r\n{\"result\":\"ok\"}", true},
      {"HTTP/1.1 200 OK\r\n\r\n{\"taplinkerId\":[]}", true},
      {"HTTP/1.1 200 OK\r\nX-Gw: gw_id=1\r\n\r\n", true},
      {"HTTP/1.1 200 OK\r\n\r\nRET Ret result gw-id taplinkerid", false},
      {"HTTP/1.1 200 OK\r\n\r\n{\"ret\":0}\xff", false},
      {"", false},
  };
  for (const auto& [reply, expected] : replies) {
    // Declared outside the block because the device's thread writes to it until the device is
    // destroyed.
    std::string request;
    {
      auto gateway = device("10.77.0.5", [&](const std::string& r) {
        request = r;
        return reply;
      });
      EXPECT_EQ(run_to_end(probe_gateway_address("10.77.0.5")), expected) << reply;
    }  // the device's thread has ended: what it wrote down is whole
    // The body {"cmd":0} is 9 bytes long, as Content-Length says. The check holds for the refused
    // replies too, since the request goes out before any reply is seen.
    EXPECT_EQ(request,
              "POST /api.shtml HTTP/1.1\r\nHost: 10.77.0.5\r\nConnection: close\r\nContent-Type: application/json\r\n"
              "Content-Length: 9\r\n\r\n{\"cmd\":0}");
  }
}

TEST_F(LanDevices, TheProbeSaysNoToWhatIsNotAnAnsweringGateway) {
  // Nothing listens, an IPv6 text without brackets, a name: no.
  EXPECT_FALSE(run_to_end(probe_gateway_address("10.77.0.6")));
  EXPECT_FALSE(run_to_end(probe_gateway_address("::1")));
  EXPECT_FALSE(run_to_end(probe_gateway_address("localhost")));
  // A device that takes the request and stays silent is given up on.
  auto silent = device(
      "10.77.0.7", [](const std::string&) { return std::nullopt; }, OneRequestServer::Unanswered::hold_open);
  // The open connection brings neither data nor an end, so only a time limit of the probe's own
  // can finish this call.
  EXPECT_FALSE(run_to_end(probe_gateway_address("10.77.0.7")));
}

// --- the raw post

TEST_F(LanDevices, TheRawPostSendsThePayloadAsItIsAndAnswersWhatFollowsTheHead) {
  struct Case {
    std::string reply, body;
  };
  // The third row has both kinds of blank line: the body starts after the CRLF pair although the
  // bare LF pair comes earlier. A reply with neither is returned whole. A 500 status is not an
  // error here, and an empty reply is an empty answer.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"ret\":0}", "{\"ret\":0}"},
      {"HTTP/1.1 200 OK\nServer: gw\n\n{\"ret\":1}", "{\"ret\":1}"},
      {"HTTP/1.1 200 OK\nServer: gw\n\nline\r\n\r\nbody", "body"},
      {"{\"ret\":2}", "{\"ret\":2}"},
      {"HTTP/1.1 500 Oops\r\n\r\nbad", "bad"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string request;
    Answer answer;
    {
      auto gateway = device("10.77.0.5", [&](const std::string& r) {
        request = r;
        return c.reply;
      });
      NativeCall call{"raw_linktap_post", json{{"ip", "10.77.0.5"}, {"payload", "{\"cmd\":\"é\"}"}}, nullptr, nullptr};
      // The command takes the call by reference, so `call` is a named variable that lives until
      // the coroutine has ended.
      answer = run_to_end(raw_linktap_post(call));
    }  // the device's thread has ended: what it wrote down is whole
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, c.body) << c.reply;
    // Content-Length counts bytes, not characters: {"cmd":"é"} has 11 characters, but é takes two
    // bytes in UTF-8, which makes 12.
    EXPECT_EQ(request,
              "POST /api.shtml HTTP/1.1\r\nHost: 10.77.0.5\r\nConnection: close\r\nContent-Type: application/json\r\n"
              "Content-Length: 12\r\n\r\n{\"cmd\":\"é\"}");
  }
}

TEST_F(LanDevices, TheRawPostNamesWhatFailed) {
  // Folds both outcomes into one string, so that an unexpected success fails the comparison with
  // its reply in view instead of reading an error that is not there.
  auto post = [](std::string ip, std::string payload = "{}") {
    auto answer = run_to_end(post_to_linktap_gateway(std::move(ip), std::move(payload)));
    return answer ? "answered " + *answer : answer.error();
  };
  // In order: IPv6 without brackets, a port of its own, a leading space, an octet with leading
  // zeros, a host name, and nothing. All get the same text, whatever is wrong with them.
  for (const char* ip : {"fe80::1", "192.168.1.5:80", " 192.168.1.5", "192.168.001.5", "gateway.local", ""}) {
    EXPECT_EQ(post(ip), "Invalid IP: invalid socket address syntax") << ip;
  }
  // The address exists but has no listener in this test, so the system refuses at once; 111 is
  // Linux's number for that.
  EXPECT_EQ(post("10.77.0.6"), "Failed to connect: Connection refused (os error 111)");
  {
    auto bad = device("10.77.0.5", [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\n\r\n\xff"); });
    EXPECT_EQ(post("10.77.0.5"), "Failed to read: stream did not contain valid UTF-8");
  }
  {
    auto open = device(
        "10.77.0.5", [](const std::string&) { return std::nullopt; }, OneRequestServer::Unanswered::hold_open);
    // TCP does not give up on a connection that is merely idle, so this error comes from the
    // post's own limit on the read, worded as the system words error 110.
    EXPECT_EQ(post("10.77.0.5"), "Failed to read: Connection timed out (os error 110)");
  }
  // The page's record of a gateway says where its commands go: an address outside the LAN is
  // refused, and nothing is sent to it.
  {
    // A device does listen at the outside address, so a post that dialled it would be answered and
    // would set this flag. The refusal therefore cannot be mistaken for a failed connection.
    bool reached = false;
    {
      auto outside = device("203.0.113.7", [&](const std::string&) {
        reached = true;
        return std::string("HTTP/1.1 200 OK\r\n\r\nok");
      });
      EXPECT_EQ(post("203.0.113.7"), "203.0.113.7 is not a LAN address \u2014 refusing to dial");
    }  // the device's thread has ended: what it saw is whole
    EXPECT_FALSE(reached);
  }
  // The boat's LAN has IPv6 addresses too: one of them is dialled (nothing listens on this
  // namespace's ::1), one outside is not.
  EXPECT_EQ(post("[::1]"), "Failed to connect: Connection refused (os error 111)");
  // Brackets are part of the accepted IPv6 form and stay in the message.
  EXPECT_EQ(post("[2001:db8::7]"), "[2001:db8::7] is not a LAN address \u2014 refusing to dial");
  // A refused connection is the wanted result: it shows that the address passed the LAN check and
  // was dialled.
  EXPECT_EQ(post("100.64.0.9"), "Failed to connect: Connection refused (os error 111)")
      << "the shared address space is the boat's LAN";
  // The address is present and valid, so the error can only be about the absent payload.
  NativeCall missing{"raw_linktap_post", json{{"ip", "10.77.0.5"}}, nullptr, nullptr};
  EXPECT_EQ(
      run_to_end(raw_linktap_post(missing)).error(),
      "invalid args `payload` for command `raw_linktap_post`: command raw_linktap_post missing required key payload");
}

// --- discovery

TEST(GatewayNames, QualifyByTheirMarksInAnyLetterCase) {
  for (const char* name : {"Garden GW-1._http._tcp.local.", "LinkTap-Gateway._http._tcp.local.",
                           "gw-0x._http._tcp.local.", "GW-2._http._tcp.local."}) {
    EXPECT_TRUE(looks_like_gateway_name(name)) << name;
  }
  // The hyphen belongs to the mark: GW1 and gw_1 are turned down although their letters match.
  for (const char* name : {"Garden GW1._http._tcp.local.", "gw_1._http._tcp.local.", "gw-3._http._tcp.local.",
                           "Kitchen._http._tcp.local."}) {
    EXPECT_FALSE(looks_like_gateway_name(name)) << name;
  }
}

std::function<std::optional<std::string>(const std::string&)> gateway_reply(std::chrono::milliseconds delay = 0ms) {
  // The sleep runs inside the device's handler, so it holds back that device's reply and not the
  // caller's other probes.
  return [delay](const std::string&) {
    std::this_thread::sleep_for(delay);
    return std::string("HTTP/1.1 200 OK\r\n\r\n{\"ret\":0,\"gw_id\":\"ABC\"}");
  };
}

class Discovery : public LanDevices {
 protected:
  static void SetUpTestSuite() {
    // This function hides the base fixture's, which would otherwise not run and would leave the
    // addresses missing.
    LanDevices::SetUpTestSuite();
    // The loopback interface normally has multicast off, and the mDNS queries and answers travel
    // by multicast.
    ASSERT_EQ(std::system("ip link set lo multicast on"), 0);
    const json services = json::array({
        {{"type", "_http._tcp.local."},
         {"name", "Garden GW-1"},
         {"host", "gw1.local."},
         {"addresses", {"10.77.0.5", "fd00::5"}},
         {"port", 80}},
        {{"type", "_http._tcp.local."},
         {"name", "Pump LinkTap"},
         {"host", "pump.local."},
         {"addresses", {"10.77.0.6"}},
         {"port", 8080}},
        {{"type", "_http._tcp.local."}, {"name", "Shed gw-2"}, {"host", "shed.local."}, {"addresses", {"10.77.0.5"}}},
        {{"type", "_http._tcp.local."}, {"name", "Kitchen"}, {"host", "kitchen.local."}, {"addresses", {"10.77.0.7"}}},
        {{"type", "_http._tcp.local."}, {"name", "Barn GW1"}, {"host", "barn.local."}, {"addresses", {"10.77.0.8"}}},
        {{"type", "_http._tcp.local."}, {"name", "Empty gw-0"}, {"host", "empty.local."}, {"addresses", {"10.77.0.9"}}},
        {{"type", "_shelly._tcp.local."},
         {"name", "shellyflood-1"},
         {"host", "shellyflood-1.local."},
         {"addresses", {"10.77.0.21", "fd00::21"}}},
        {{"type", "_shelly._tcp.local."},
         {"name", "shellyht-2"},
         {"host", "shellyht-2.local."},
         {"addresses", {"10.77.0.22"}}},
        {{"type", "_shelly._tcp.local."},
         {"name", "shellyflood-1 again"},
         {"host", "shellyflood-1.local."},
         {"addresses", {"10.77.0.21"}}},
    });
    responders_ = new testing_support::ChildProcess(
        "/usr/bin/python3",
        {{testing_support::source_path("testing/mdns_responder.py"), "10.77.0.1", services.dump()}, {}});
    // A browse sent before the responder listens could miss its answers, so no test starts until
    // it reports ready.
    ASSERT_TRUE(responders_->wait_for_stderr("ready", 60s)) << responders_->stderr_text();
  }
  static void TearDownTestSuite() {
    // GoogleTest calls this even after a failed set-up, when the pointer may still be null;
    // deleting null does nothing.
    delete responders_;
    responders_ = nullptr;
  }

  // Static because the suite's set-up runs before any fixture object exists.
  static testing_support::ChildProcess* responders_;
  // Gateways at .5, .6 (slow to answer), .7 (not announced as one) and .200; nothing at .8 or .9.
  OneRequestServer g5 = device("10.77.0.5", gateway_reply());
  // The delay makes this gateway answer after .7 and .200, so a list kept in order of arrival
  // would come out wrong.
  OneRequestServer g6 = device("10.77.0.6", gateway_reply(300ms));
  OneRequestServer g7 = device("10.77.0.7", gateway_reply());
  // Not announced over mDNS, so the subnet scan alone can find it.
  OneRequestServer g200 = device("10.77.0.200", gateway_reply());
};
testing_support::ChildProcess* Discovery::responders_ = nullptr;

// Takes the order of arrival out of a comparison. Duplicates are kept, so an address listed twice
// still fails the test.
template <typename Json>
std::vector<std::string> sorted(const Json& list) {
  std::vector<std::string> out = list.template get<std::vector<std::string>>();
  std::sort(out.begin(), out.end());
  return out;
}

// Replaces the lookup of this computer's address. It puts the scan in 10.77.0.x, and .3 is not one
// of the devices.
const LocalIpv4Lookup local_10_77_0_3 = [] { return std::expected<std::string, std::string>("10.77.0.3"); };

TEST_F(Discovery, MdnsListsTheConfirmedAddressesOfServicesNamedLikeGatewaysOnce) {
  NativeCall call{"discover_via_mdns", json{{"timeoutSecs", 3}}, nullptr, nullptr};
  auto answer = run_to_end(discover_via_mdns(call));
  // Three announced names qualify and lead to a gateway that answers, at .5, .6 and .5 again; the
  // repeated address is dropped, which leaves two.
  ASSERT_TRUE(answer) << answer.error();
  // Kitchen answers the probe but is not named as a gateway; Barn GW1 neither; Empty gw-0 has no
  // gateway behind it; fd00::5 cannot be probed.
  EXPECT_EQ(sorted(*answer), (std::vector<std::string>{"10.77.0.5", "10.77.0.6"}));
}

TEST_F(Discovery, AZeroWindowAnswersAnEmptyListAndAWrongKindNothingAtAll) {
  NativeCall call{"discover_via_mdns", json{{"timeoutSecs", 0}}, nullptr, nullptr};
  // No time to browse is a valid request whose result is an empty array, not an error.
  EXPECT_EQ(run_to_end(discover_via_mdns(call))->dump(), "[]");
  NativeCall negative{"discover_shelly", json{{"timeoutSecs", -3}}, nullptr, nullptr};
  // The number is refused as an argument, with the name the page uses for it, instead of being
  // taken as a very large unsigned window.
  EXPECT_EQ(run_to_end(discover_shelly(negative)).error(),
            "invalid args `timeoutSecs` for command `discover_shelly`: invalid value: integer `-3`, expected u64");
}

TEST_F(Discovery, TheSubnetScanListsItsFindsInHostOrderWhateverOrderTheyAnswerIn) {
  NativeCall call{"discover_via_subnet_scan", json::object(), nullptr, nullptr};
  auto answer = run_to_end(discover_via_subnet_scan(call, local_10_77_0_3));
  ASSERT_TRUE(answer) << answer.error();
  // Host order is numeric: .200 comes last, whereas sorting the texts would put it before .5. The
  // late answer from .6 does not move it behind .7.
  EXPECT_EQ(answer->dump(), R"(["10.77.0.5","10.77.0.6","10.77.0.7","10.77.0.200"])");

  const LocalIpv4Lookup none = [] {
    return std::expected<std::string, std::string>(std::unexpected("no default route"));
  };
  // The scan has no subnet to search without an address, so the lookup's own text is passed on
  // behind a prefix.
  EXPECT_EQ(run_to_end(discover_via_subnet_scan(call, none)).error(), "Could not determine local IP: no default route");
}

TEST_F(Discovery, TheCombinedSearchListsMdnsFindsFirstThenNewSubnetFinds) {
  NativeCall call{"discover_gateway", json::object(), nullptr, nullptr};
  auto answer = run_to_end(discover_gateway(call, local_10_77_0_3));
  ASSERT_TRUE(answer) << answer.error();
  const auto list = answer->get<std::vector<std::string>>();
  // mDNS gives .5 and .6. The scan finds those again plus .7 and .200, and only the two new ones
  // are added, which makes four.
  ASSERT_EQ(list.size(), 4u) << answer->dump();
  // The mDNS part may arrive in either order and is sorted first; the scan's part below is
  // compared as it stands, because its order is fixed.
  EXPECT_EQ(sorted(json(std::vector<std::string>(list.begin(), list.begin() + 2))),
            (std::vector<std::string>{"10.77.0.5", "10.77.0.6"}));
  EXPECT_EQ(std::vector<std::string>(list.begin() + 2, list.end()),
            (std::vector<std::string>{"10.77.0.7", "10.77.0.200"}));

  // Without a local address only what mDNS confirmed is listed.
  const LocalIpv4Lookup none = [] { return std::expected<std::string, std::string>(std::unexpected("offline")); };
  // Unlike the plain scan, the combined search treats a failed lookup as success with fewer finds.
  EXPECT_EQ(sorted(*run_to_end(discover_gateway(call, none))), (std::vector<std::string>{"10.77.0.5", "10.77.0.6"}));
}

TEST_F(Discovery, ShellyDevicesAreListedOncePerHostWithTheirAddresses) {
  NativeCall call{"discover_shelly", json{{"timeoutSecs", 3}}, nullptr, nullptr};
  auto answer = run_to_end(discover_shelly(call));
  ASSERT_TRUE(answer) << answer.error();
  std::map<std::string, json> by_host;
  // Going through text gives the test's own JSON type, which keeps its keys sorted, so the
  // whole-object comparison below does not depend on the order of the answer's fields.
  for (const auto& d : json::parse(answer->dump())) by_host[d.at("host")] = d;
  ASSERT_EQ(by_host.size(), 2u) << answer->dump();
  // The map alone would hide a repeated host: three entries for two hosts would still leave it
  // with two keys. The answer's own length catches that.
  ASSERT_EQ(answer->size(), 2u) << answer->dump();
  // The host loses the final dot it was announced with, while the service name keeps its own.
  const auto& flood = by_host.at("shellyflood-1.local");
  EXPECT_TRUE(flood.at("name") == "shellyflood-1._shelly._tcp.local." ||
              flood.at("name") == "shellyflood-1 again._shelly._tcp.local.")
      << flood.dump();
  // The addresses are the host's, whichever of its services resolved first.
  EXPECT_EQ(sorted(flood.at("ips")), (std::vector<std::string>{"10.77.0.21", "fd00::21"}));
  // Compared as a whole object, so an extra or missing field fails here too.
  EXPECT_EQ(by_host.at("shellyht-2.local"),
            json::parse(R"({"name":"shellyht-2._shelly._tcp.local.","host":"shellyht-2.local","ips":["10.77.0.22"]})"));
}

TEST(MdnsMessages, CompressedNamesAndTheRecordsABrowseUsesAreRead) {
  // A response with a PTR answer, and SRV and A records in the additional section, names compressed.
  const auto from_hex = [](std::string_view hex) {
    std::string out;
    // Takes two digits at a time; stopping at i + 1 means that a lone last digit would be ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
  };
  const std::string m = from_hex(
      "000084000000000100000002055f68747470045f746370056c6f63616c00000c00010000119400070467772d31c00cc028002180010000"
      "0078000b000000001f90026777c017026777c017000180010000007800040a4d0005");
  const auto records = parse_mdns_message(m);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->pointers.size(), 1u);
  // Names come back in full, with the compression pointers followed and the final dot kept.
  EXPECT_EQ(records->pointers[0].name, "_http._tcp.local.");
  EXPECT_EQ(records->pointers[0].target, "gw-1._http._tcp.local.");
  ASSERT_EQ(records->services.size(), 1u);
  EXPECT_EQ(records->services[0].target, "gw.local.");
  // The parser reports the announced port as it stands, though the gateway search above does not
  // depend on it.
  EXPECT_EQ(records->services[0].port, 8080);
  ASSERT_EQ(records->addresses.size(), 1u);
  EXPECT_EQ(records->addresses[0].address.to_string(), "10.77.0.5");
  // A pointer loop, a cut message and a query are not read.
  EXPECT_FALSE(parse_mdns_message(std::string("\x00\x00\x84\x00\x00\x00\x00\x01\x00\x00\x00\x00\xc0\x0c", 14)));
  // Two bytes less cut only the last record, yet the whole message is refused instead of yielding
  // the complete records before it.
  EXPECT_FALSE(parse_mdns_message(m.substr(0, m.size() - 2)));
  // The length is given explicitly because the text begins with a zero byte: built from the
  // literal alone, the string would be empty and the test would no longer be about a query.
  EXPECT_FALSE(parse_mdns_message(std::string("\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12)));
}

}  // namespace
}  // namespace app::native
