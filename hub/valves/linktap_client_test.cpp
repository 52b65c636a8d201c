// The gateway client against a fake gateway on loopback that records the exact request bytes.

#include "hub/valves/linktap_client.hpp"

#include <future>
#include <string>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "testing/fake_linktap_gateway.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing_support::FakeLinkTapGateway;

// Runs one command from start to end on an io_context of its own. run() returns once the coroutine
// has finished and no work is left, so the future is ready by then and get() doesn't wait; an
// exception out of the coroutine would surface there.
GatewayReply post(const GatewayAddress& gateway, const nlohmann::json& command,
                  std::chrono::milliseconds limit = gateway_time_limit) {
  asio::io_context io;
  auto done = asio::co_spawn(io, linktap_gateway_post(gateway, command, limit), asio::use_future);
  io.run();
  return done.get();
}

// The whole request is compared as one string, so the order of the headers counts as much as their
// text. Content-Length is taken from the body in bytes.
std::string expected_request(std::string_view host, std::string_view body) {
  return "POST /api.shtml HTTP/1.1\r\nHost: " + std::string(host) +
         "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + std::string(body);
}

TEST(LinkTapClient, SendsTheExactRequestAndReadsTheReply) {
  FakeLinkTapGateway fake;
  fake.set_responder([](const std::string&) {
    return FakeLinkTapGateway::http_reply(R"({"dev_stat":[{"is_watering":true}],"ret":0})");
  });
  const GatewayAddress gateway{fake.host(), "G1"};
  const auto reply = post(gateway, close_command(gateway, "A1"));
  EXPECT_TRUE(reply.ok) << reply.error.value_or("");
  EXPECT_EQ(read_is_watering(reply.json), true);
  ASSERT_EQ(fake.requests().size(), 1u);
  // The members come out sorted by name, whatever order the command was built in, so the body can
  // be written down as fixed text.
  EXPECT_EQ(fake.requests()[0], expected_request(fake.host(), R"({"cmd":7,"dev_id":"A1","gw_id":"G1"})"));
}

TEST(LinkTapClient, ABareHostGoesToPortEightyAndANamedPortKeepsItsName) {
  FakeLinkTapGateway on_80("10.77.0.2", 80);
  const GatewayAddress bare{"10.77.0.2", "G1"};
  // Without a port in the host text the connection goes to 80, and the Host line repeats the text
  // as configured, with no ":80" added.
  EXPECT_TRUE(post(bare, gateway_info_command(bare)).ok);
  ASSERT_EQ(on_80.requests().size(), 1u);
  EXPECT_EQ(on_80.requests()[0], expected_request("10.77.0.2", R"({"cmd":16,"gw_id":"G1"})"));

  FakeLinkTapGateway named;
  // The name has to be resolved to connect, yet the Host line must still say "localhost" with its
  // port, not the address it resolved to.
  const std::string host = "localhost:" + std::to_string(named.port());
  EXPECT_TRUE(post({host, "G1"}, gateway_info_command({host, "G1"})).ok);
  ASSERT_EQ(named.requests().size(), 1u);
  EXPECT_EQ(named.requests()[0], expected_request(host, R"({"cmd":16,"gw_id":"G1"})"));
}

TEST(LinkTapClient, AGatewayThatNeverAnswersEndsAtTheLimit) {
  FakeLinkTapGateway fake;
  // No value means no answer at all. An empty string, used further down, is an answer without
  // bytes and ends in a different error.
  fake.set_responder([](const std::string&) { return std::nullopt; });
  const GatewayAddress gateway{fake.host(), "G1"};
  const auto reply = post(gateway, close_command(gateway, "A1"), 300ms);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "no reply from " + fake.host() + " within 300ms");
  EXPECT_TRUE(reply.json.is_null());
  EXPECT_EQ(time_limit_text(gateway_time_limit), "15s");
}

TEST(LinkTapClient, AnEndlessReplyIsCutAtTheCapInsteadOfRunningIntoTheLimit) {
  FakeLinkTapGateway fake;
  // Far more than the cap, and never closed by the gateway on its own: the client stops reading.
  fake.set_responder([](const std::string&) {
    // The padding is 16,777,216 spaces, 64 times the cap of 262,144 bytes. The JSON stands first
    // and the parser skips trailing spaces, so the reply cut at the cap still reads as a success.
    return FakeLinkTapGateway::http_reply(R"({"ret":0})" + std::string(std::size_t{16} << 20, ' '));
  });
  const GatewayAddress gateway{fake.host(), "G1"};
  // A limit far beyond the time the cap takes even on a busy machine: only a client that read on
  // past the cap would reach it.
  const auto reply = post(gateway, close_command(gateway, "A1"), 300s);
  EXPECT_TRUE(reply.ok) << reply.error.value_or("");
}

TEST(LinkTapClient, FailuresBeforeAnyReplyAreTheSystemsTextAndABadHostSendsNothing) {
  FakeLinkTapGateway fake;
  // The fake is gone when the lambda returns, which leaves a port number that nothing listens on
  // any more.
  const std::uint16_t closed_port = [] {
    FakeLinkTapGateway gone;
    return gone.port();
  }();
  const GatewayAddress refused{"127.0.0.1:" + std::to_string(closed_port), "G1"};
  EXPECT_EQ(post(refused, close_command(refused, "A1")).error, "Connection refused");

  // With no bytes received the head is empty, and parse_status_line finds nothing in it.
  fake.set_responder([](const std::string&) { return std::string(); });
  const GatewayAddress gateway{fake.host(), "G1"};
  EXPECT_EQ(post(gateway, close_command(gateway, "A1")).error, "gateway sent no status line");

  // The line break would end the Host line early and start a header of its own, so the text is
  // refused before a connection is made.
  const GatewayAddress injected{fake.host() + "\r\nX-Injected: 1", "G1"};
  EXPECT_EQ(post(injected, close_command(injected, "A1")).error, std::string(gateway_host_refused));
  EXPECT_EQ(fake.requests().size(), 1u);  // only the one above
}

}  // namespace
}  // namespace hub
