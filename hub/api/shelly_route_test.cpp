/*
 * Checks the helpers behind the Shelly webhook, and the rules that turn a sensor wiring request
 * into a stored job, by calling them directly with literal values. No server, hub context or disk
 * takes part, so the route's own order of refusals is not exercised here. The ShellyRoute tests
 * cover parsing the query, judging the caller's address and matching the secret. The SensorRoutes
 * tests build requests through one helper and compare either the finished job or the exact status
 * and error text.
 */
#include "hub/api/shelly_route.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/boat_lan.hpp"
#include "hub/api/sensor_routes.hpp"

namespace hub {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(ShellyRoute, TheQueryBecomesAReport) {
  // Without any pairs, only the two fallbacks for event and device are filled in.
  EXPECT_EQ(parse_shelly_query(""), (SensorEvent{"", "sensor alert", "unknown", "", {}}));
  // An empty event or device falls back just as a missing one does. The second k replaces the
  // first, and decoding turns "b+c%21" into "b c!".
  EXPECT_EQ(parse_shelly_query("event=&device=&k=a&k=b+c%21&vid=v1"),
            (SensorEvent{"v1", "sensor alert", "unknown", "b c!", {}}));
  // Both tC readings survive in order because params is a list, not a map. "flag" has no value and
  // is dropped like "empty=", while the malformed escapes in "%zz%4" stay as literal text.
  EXPECT_EQ(parse_shelly_query("event=water_leak&key=x&empty=&n=null&tC=21.5&tC=22&odd=%zz%4&flag&device=s1"),
            (SensorEvent{"", "water_leak", "s1", "", Pairs{{"tC", "21.5"}, {"tC", "22"}, {"odd", "%zz%4"}}}));
  // Bytes that are no UTF-8 become U+FFFD, so a report can never carry them further.
  EXPECT_EQ(parse_shelly_query("device=%FF").device, "\xEF\xBF\xBD");
}

TEST(ShellyRoute, OnlyVesselNetworksArePlausibleCallers) {
  const struct {
    const char* address;
    bool plausible;
  } cases[] = {
      {"10.77.0.1", true},
      {"127.0.0.1", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"192.168.1.40", true},
      {"192.169.0.1", false},
      {"169.254.10.10", true},
      {"100.64.0.1", true},
      {"100.127.0.1", true},
      {"100.128.0.1", false},
      {"203.0.113.5", false},
      {"::1", true},
      {"fd00::1", true},
      {"fc12::1", true},
      {"fe80::1", true},
      {"febf::1", true},
      {"fec0::1", false},
      {"2001:db8::1", false},
      {"::ffff:192.168.1.2", true},
      {"::ffff:8.8.8.8", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::is_boat_lan_address(boost::asio::ip::make_address(c.address)), c.plausible) << c.address;
  }
}

TEST(ShellyRoute, TheSecretMustMatchExactlyAndAnEmptyOneNeverDoes) {
  EXPECT_TRUE(webhook_secret_matches("s3cret", "s3cret"));
  // The near misses are a missing last letter, a trailing space, a change of case and a different
  // last letter at equal length.
  for (const char* wrong : {"", "s3cre", "s3cret ", "S3cret", "s3cres"}) {
    EXPECT_FALSE(webhook_secret_matches(wrong, "s3cret")) << wrong;
  }
  // Two empty strings have equal digests, so only the separate check for an empty stored secret
  // makes this false.
  EXPECT_FALSE(webhook_secret_matches("", ""));
}

// Sets only the action, hosts and hooks, so whatever else a test finds in the job comes from
// defaults or from the other arguments.
SensorReq wire_request(std::vector<std::string> hosts, std::vector<DesiredHook> hooks) {
  SensorReq req;
  req.action = "wire";
  req.hosts = std::move(hosts);
  req.hooks = std::move(hooks);
  return req;
}

TEST(SensorRoutes, AWireRequestBecomesAStoredJob) {
  const std::vector<std::string> lan = {"10.77.0.1", "10.77.0.2"};
  auto job = sensor_job_of_request(
      wire_request({" ", "0.0.0.0"}, {{"flood", {"http://__HUB__:8722/api/hub/shelly"}}, {"", {"u"}}, {"x", {}}}),
      "shellyflood-ab12", lan, 77);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->hosts, (std::vector<std::string>{"shellyflood-ab12.local"}));
  EXPECT_EQ(job->hooks, (std::vector<DesiredHook>{{"flood", {"http://10.77.0.1:8722/api/hub/shelly"}}}));
  EXPECT_TRUE(job->bleOff);
  EXPECT_EQ(job->addedAt, 77);
  EXPECT_EQ(job->password, "");

  // Without a LAN address the placeholder URLs go; a hook without any is left out.
  job = sensor_job_of_request(
      wire_request({" 10.77.0.9:80 "}, {{"flood", {"http://__HUB__/x"}}, {"leak", {"http://__HUB__/y", "http://z/"}}}),
      "s1", {}, 1);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->hooks, (std::vector<DesiredHook>{{"leak", {"http://z/"}}}));
  // The host is trimmed but keeps its port.
  EXPECT_EQ(job->hosts, (std::vector<std::string>{"10.77.0.9:80"}));

  // Each row runs with an empty LAN list. That is why the placeholder URL in the second row ends
  // in 409, a state of the hub, while malformed input gives 422. The last row names no hosts, so
  // its id would have to serve as a DNS label.
  const struct {
    SensorReq req;
    std::string id;
    int status;
    std::string error;
  } refused[] = {
      {wire_request({}, {{"flood", {}}}), "s1", 422, "at least one hook (event + urls) is required"},
      {wire_request({}, {{"flood", {"http://__HUB__/x"}}}), "s1", 409,
       "this hub has no LAN address to offer the sensor"},
      {wire_request({"10.0.0.1/rpc?"}, {{"f", {"u"}}}), "s1", 422,
       "hosts must be host names or IPv4 addresses with an optional :port - '10.0.0.1/rpc?' is not"},
      {wire_request({"user@h"}, {{"f", {"u"}}}), "s1", 422,
       "hosts must be host names or IPv4 addresses with an optional :port - 'user@h' is not"},
      {wire_request({}, {{"f", {"u"}}}), "evil.example/x#", 422,
       "the id cannot be reached as {id}.local - it is not a valid DNS label; give the sensor's address in hosts"},
  };
  for (const auto& c : refused) {
    const auto result = sensor_job_of_request(c.req, c.id, {}, 1);
    // Must stop the test on failure, since error() may not be read from a result that holds a job.
    ASSERT_FALSE(result) << c.error;
    EXPECT_EQ(result.error().status, c.status);
    EXPECT_EQ(result.error().text, c.error);
  }
}

TEST(SensorRoutes, ADnsLabelIsShortLettersDigitsAndInnerHyphens) {
  // 63 characters is the longest label accepted; the list below tries 64.
  for (const std::string& good :
       {std::string("a"), std::string("shellyflood-ab12"), std::string("A1"), std::string(63, 'x')}) {
    EXPECT_TRUE(is_dns_label(good)) << good;
  }
  for (const std::string& bad : {std::string(), std::string("-a"), std::string("a-"), std::string("a.b"),
                                 std::string("a b"), std::string(64, 'x'), std::string("a_b")}) {
    EXPECT_FALSE(is_dns_label(bad)) << bad;
  }
}

}  // namespace
}  // namespace hub
