/*
 * Pins the exact addresses, frames, nonces, waits and redacted texts that the relay rules produce.
 * Most checks compare whole strings or numbers, so a change in member order, escaping or digit
 * order shows up at once. No connection is opened, and only the new_relay_nonce loop depends on
 * the real clock.
 */
#include "hub/cloud/relay_rules.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "hub/core/hub_config.hpp"

namespace hub {
namespace {

// The default vid and token hold no character that needs escaping, so they appear unchanged in the
// expected addresses. The port is left alone; a test that writes a hello frame sets it itself.
HubConfig registered(std::string vid = "v-1", std::string token = "tok") {
  HubConfig config;
  config.hub_id = "hub_0123";
  config.vid = std::move(vid);
  config.token = std::move(token);
  return config;
}

TEST(RelayAddress, FollowsTheBaseAndCarriesTheQuery) {
  struct Case {
    std::string base;
    HubConfig config;
    std::string expected;  // the address, or the error
    bool ok;
  };
  // The rows cover doubled slashes, a port, an upper-case scheme and escaping, where a space
  // becomes "+" and "~" becomes "%7E" while "*" stays. An empty token still writes "t=".
  const Case cases[] = {
      {"https://cloud.example//", registered(), "wss://cloud.example/api/hub/ws?vid=v-1&device=hub_0123&t=tok", true},
      {"https://cloud.example:8443", registered(), "wss://cloud.example:8443/api/hub/ws?vid=v-1&device=hub_0123&t=tok",
       true},
      {"HTTP://127.0.0.1:18471/", registered(), "ws://127.0.0.1:18471/api/hub/ws?vid=v-1&device=hub_0123&t=tok", true},
      {"https://cloud.example", registered("Blue Moon & Co", "a+b/c=d~*"),
       "wss://cloud.example/api/hub/ws?vid=Blue+Moon+%26+Co&device=hub_0123&t=a%2Bb%2Fc%3Dd%7E*", true},
      {"https://cloud.example", registered("v-1", ""),
       "wss://cloud.example/api/hub/ws?vid=v-1&device=hub_0123&t=", true},
      {"ftp://cloud.example", registered(), "unsupported worker scheme ftp", false},
  };
  for (const auto& c : cases) {
    const auto url = relay_ws_url(c.base, c.config);
    // Has to stop the test on a mismatch, because the next line reads the value or the error
    // according to c.ok.
    ASSERT_EQ(url.has_value(), c.ok) << c.base;
    EXPECT_EQ(c.ok ? *url : url.error(), c.expected) << c.base;
  }
  const auto unparsable = relay_ws_url("no scheme here", registered());
  // The message is the URL parser's own, so only its presence is checked.
  ASSERT_FALSE(unparsable.has_value());
  EXPECT_FALSE(unparsable.error().empty());
}

TEST(RelayAddress, KeysCallSharesTheQuery) {
  EXPECT_EQ(cloud_call_url("https://cloud.example/", "/api/hub/keys", registered("v 1")).value(),
            "https://cloud.example/api/hub/keys?vid=v+1&device=hub_0123&t=tok");
}

TEST(RelayFrames, HelloAndResultAreCompactWithMembersInNameOrder) {
  HubConfig config = registered();
  config.http_port = 8722;
  // The version in these texts is the value of hub_version, so the two have to change together.
  EXPECT_EQ(hello_frame(config, {}, std::nullopt),
            R"({"httpPort":8722,"hubId":"hub_0123","lanIps":[],"type":"hello","version":"0.3.61","webVersion":null})");
  EXPECT_EQ(hello_frame(config, {"10.77.0.1", "192.168.1.4"}, std::string("2.1.0")),
            R"({"httpPort":8722,"hubId":"hub_0123","lanIps":["10.77.0.1","192.168.1.4"],"type":"hello",)"
            R"("version":"0.3.61","webVersion":"2.1.0"})");
  EXPECT_EQ(result_frame("c1", 204, ""), R"({"body":"","id":"c1","status":204,"type":"result"})");
  EXPECT_EQ(result_frame("c2", 403, R"({"error":"no"})"),
            R"({"body":"{\"error\":\"no\"}","id":"c2","status":403,"type":"result"})");
  EXPECT_EQ(relay_ping_text, R"({"type":"ping"})");
  EXPECT_EQ(relay_ping_text.size(), 15u);
  EXPECT_EQ(nonce_ping_frame("abc"), R"({"type":"ping","n":"abc"})");
}

TEST(RelayNonce, TwelveBaseThirtySixDigitsOfClockAndCounter) {
  EXPECT_EQ(relay_nonce_at(0, 0), "p78ezm4408me");
  // Counter 1 flips only bit 29 of the value used above. That is less than 36^6, and here only the
  // six lowest digits, written first, change while "4408me" stays.
  EXPECT_EQ(relay_nonce_at(0, 1), "ty7r3e4408me");
  EXPECT_NE(relay_nonce_at(1'700'000'000'000'000'000ULL, 1), relay_nonce_at(1'700'000'000'000'000'000ULL, 2));
  std::set<std::string> seen;
  for (std::uint64_t counter = 1; counter <= 50; ++counter) {
    // The counter rises with each call, so calls that read the same clock tick still mix in
    // different values.
    const auto nonce = new_relay_nonce(counter);
    ASSERT_EQ(nonce.size(), 12u);
    for (char c : nonce) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << nonce;
    seen.insert(nonce);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(RelayTiming, NoncePeriodIsHeldWithinItsBounds) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{0, 900},   {1, 60},      {30, 60},    {60, 60},
                                                           {120, 120}, {3600, 3600}, {5000, 3600}};
  for (auto [setting, period] : cases) EXPECT_EQ(nonce_ping_period_secs(setting), period) << setting;
}

TEST(RelayTiming, BackOffDoublesAfterShortFailuresAndResets) {
  std::uint32_t failures = 0;
  std::vector<std::uint64_t> waits;
  for (int i = 0; i < 8; ++i) {
    // Each round is an unclean 3 s session. The failure is counted before the wait is computed, so
    // the first wait is 2 s and not 1 s; the sixth would be 64 s and is held at 60 s.
    failures = next_relay_failures(failures, false, 3);
    waits.push_back(relay_backoff_secs(failures));
  }
  EXPECT_EQ(waits, (std::vector<std::uint64_t>{2, 4, 8, 16, 32, 60, 60, 60}));
  // Exactly 60 s already counts as stable, which sets the count to 0 and the wait to 1 s.
  EXPECT_EQ(relay_backoff_secs(next_relay_failures(failures, false, 60)), 1u);  // a long session
  EXPECT_EQ(relay_backoff_secs(next_relay_failures(failures, true, 0)), 1u);    // a clean end
  EXPECT_EQ(next_relay_failures(UINT32_MAX, false, 0), UINT32_MAX);
  EXPECT_EQ(relay_backoff_secs(UINT32_MAX), 60u);
  EXPECT_EQ(timed_out_text("result write", relay_write_timeout), "result write timed out after 30s");
}

TEST(Redaction, TheSecretLeavesInNoForm) {
  EXPECT_EQ(replace_text("a tok b tok", "tok"), "a \u2026redacted\u2026 b \u2026redacted\u2026");
  // Each ellipsis takes three bytes in UTF-8: 3 + 8 + 3 = 14.
  EXPECT_EQ(std::string_view("\u2026redacted\u2026").size(), 14u);
  EXPECT_EQ(replace_text("nothing", ""), "nothing");
  EXPECT_EQ(redact_secret("x", ""), "x");

  // "+", "/" and "=" are escaped in every encoding, so the three spellings below really differ.
  const std::string token = "s3cr+t/k=y";
  for (const std::string form : {"s3cr+t/k=y", "s3cr%2Bt%2Fk%3Dy", "s3cr%2bt%2fk%3dy"}) {
    const auto text = redact_secret("GET /api/hub/ws?vid=v&t=" + form + " failed", token);
    EXPECT_EQ(text, "GET /api/hub/ws?vid=v&t=\u2026redacted\u2026 failed") << form;
  }
}

}  // namespace
}  // namespace hub
