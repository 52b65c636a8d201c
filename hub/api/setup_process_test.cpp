// Claiming a fresh hub: the real ovik-hub in the test's own network namespace, where it sits at
// 10.77.0.1/24 and a LAN device at 10.77.0.2; 10.88.0.2 is added as a device on another network.

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "hub/core/hub_config.hpp"
#include "testing/hub_process.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace setup_process_test {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::hub_binary;
using testing_support::TempDir;

constexpr std::string_view off_network =
    "this hub can only be set up from the computer it runs on, or from a device on the same local network";
constexpr std::string_view foreign_origin =
    "this hub can only be set up from its own pages or the Saltwhistler app, not from a web page of another site";
constexpr std::string_view claim_body = R"({"vid":"veh_1","name":"Kestrel","token":"tok_1","heartbeatSecs":30})";

// One request from `source` to the hub at 10.77.0.1:8722 (or 127.0.0.1 when the source is
// loopback).
http::response<http::string_body> call(std::string_view source, http::verb method, std::string_view target,
                                       std::string body = {}, std::optional<std::string> origin = std::nullopt) {
  asio::io_context io;
  const auto from = asio::ip::make_address(source);
  const auto to = from.is_loopback() ? from : asio::ip::make_address("10.77.0.1");
  tcp::socket socket(io);
  socket.open(tcp::v4());
  socket.bind({from, 0});
  socket.connect({to, testing_support::hub_port});
  http::request<http::string_body> req{method, target, 11};
  req.set(http::field::host, to.to_string() + ":8722");
  if (origin) req.set(http::field::origin, *origin);
  if (method == http::verb::post) req.set(http::field::content_type, "application/json");
  req.body() = std::move(body);
  req.prepare_payload();
  http::write(socket, req);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  return res;
}

std::string error_body(std::string_view sentence) {
  return R"({"error":")" + std::string(sentence) + R"("})";
}

TEST(SetupProcess, FreshHubIsClaimedOnceFromItsOwnNetwork) {
  // Root in its own namespace: another /24 beside the test LAN.
  ASSERT_EQ(std::system("ip addr add 10.88.0.2/24 dev lo 2>/dev/null || ip addr show dev lo | grep -q 10.88.0.2"), 0);
  TempDir state;
  ChildProcess hub(hub_binary(), testing_support::hub_options(state.path()));
  ASSERT_TRUE(testing_support::hub_ready(hub));

  // The id is made on first ask, stored, and stays.
  const auto identity = call("127.0.0.1", http::verb::get, "/api/hub/identity");
  ASSERT_EQ(identity.result_int(), 200) << identity.body();
  EXPECT_EQ(identity[http::field::content_type], "application/json");
  std::smatch id;
  ASSERT_TRUE(std::regex_match(identity.body(), id, std::regex(R"re(\{"hubId":"(hub_[0-9a-f]{24})"\})re")))
      << identity.body();
  EXPECT_EQ(hub::load_hub_config(state.path()).hub_id, id[1].str());
  EXPECT_EQ(call("127.0.0.1", http::verb::get, "/api/hub/identity").body(), identity.body());

  // Another network, and a web page of a foreign origin, are both refused before any change.
  const auto off = call("10.88.0.2", http::verb::post, "/api/hub/bootstrap", std::string(claim_body));
  EXPECT_EQ(off.result_int(), 403);
  EXPECT_EQ(off.body(), error_body(off_network));
  const std::string refusal = "setup: refused 10.88.0.2 from " + std::string(off_network) + " (OffNetwork)";
  EXPECT_TRUE(hub.wait_for_stderr(refusal, 60s)) << hub.stderr_text();
  const auto page =
      call("10.77.0.2", http::verb::post, "/api/hub/bootstrap", std::string(claim_body), "http://elsewhere.example");
  EXPECT_EQ(page.result_int(), 403);
  EXPECT_EQ(page.body(), error_body(foreign_origin));
  EXPECT_TRUE(
      hub.wait_for_stderr("setup: refused 10.77.0.2 from " + std::string(foreign_origin) + " (ForeignOrigin)", 60s))
      << hub.stderr_text();
  EXPECT_TRUE(hub::load_hub_config(state.path()).vid.empty());

  // A page opened by the computer's name, plain or through mDNS, may ask the identity.
  char name[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  for (const std::string& host : {std::string(name), std::string(name) + ".local"}) {
    const auto by_name = call("10.77.0.2", http::verb::get, "/api/hub/identity", {}, "http://" + host + ":8722");
    EXPECT_EQ(by_name.result_int(), 200) << host << ": " << by_name.body();
  }

  // The LAN device claims it, from a page the hub served by its name.
  const auto claimed = call("10.77.0.2", http::verb::post, "/api/hub/bootstrap", std::string(claim_body),
                            "http://" + std::string(name) + ".local:8722");
  ASSERT_EQ(claimed.result_int(), 200) << claimed.body();
  EXPECT_TRUE(hub.wait_for_stderr("setup: LAN setup call from 10.77.0.2 accepted (claim window open)", 60s))
      << hub.stderr_text();
  // It answers with the status view of the claimed hub.
  EXPECT_TRUE(claimed.body().starts_with(
      R"({"hubId":")" + id[1].str() +
      R"(","vid":"veh_1","name":"Kestrel","enabled":true,"heartbeatSecs":30,"httpPort":8722,"registered":true,)"))
      << claimed.body();
  const auto stored = hub::load_hub_config(state.path());
  EXPECT_EQ(stored.hub_id, id[1].str());
  EXPECT_EQ(stored.vid, "veh_1");
  EXPECT_EQ(stored.name, "Kestrel");
  EXPECT_EQ(stored.token, "tok_1");
  EXPECT_EQ(stored.heartbeat_secs, 30u);
  EXPECT_TRUE(stored.enabled);

  // From then on every claim is a conflict, even from the hub's own computer.
  for (const auto* source : {"10.77.0.2", "127.0.0.1"}) {
    const auto again = call(source, http::verb::post, "/api/hub/bootstrap", std::string(claim_body));
    EXPECT_EQ(again.result_int(), 409) << source;
    EXPECT_EQ(again.body(), error_body("this hub is already set up; rotate its credential instead")) << source;
  }
  EXPECT_EQ(call("127.0.0.1", http::verb::get, "/api/hub/identity").result_int(), 409);
  EXPECT_EQ(
      call("127.0.0.1", http::verb::post, "/api/hub/bootstrap", std::string(claim_body), "http://elsewhere.example")
          .result_int(),
      403);
  EXPECT_EQ(hub::load_hub_config(state.path()), stored);
}

}  // namespace
}  // namespace setup_process_test
