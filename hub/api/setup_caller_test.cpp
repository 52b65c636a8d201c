/*
 * Pins down who may claim a hub and what a refused caller is told. The SetupCaller tests feed the
 * pure rules, check_setup_caller and origin_names_hub, from tables of addresses, times and
 * origins. The SetupGate tests run check_setup_call over a temporary state base, change hub.json
 * between calls, and compare both the answer and the log lines. Together they fix the order of the
 * checks: origin first, then the configuration, then the caller.
 */
#include "hub/api/setup_caller.hpp"

#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "hub/core/hub_log.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

using namespace std::chrono_literals;
using boost::asio::ip::make_address;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// The three sentences are spelled out here instead of being taken from setup_refusal_sentence, so
// a change to the wording a caller receives fails these tests until both places agree.
constexpr std::string_view off_network =
    "this hub can only be set up from the computer it runs on, or from a device on the same local network";
constexpr std::string_view window_closed =
    "this hub's setup window has closed — restart the hub service to open it again, then set the hub up within 15 "
    "minutes";
constexpr std::string_view foreign_origin =
    "this hub can only be set up from its own pages or the Saltwhistler app, not from a web page of another site";

TEST(SetupCaller, LoopbackAnytimeSameNetworkOnlyInsideTheWindow) {
  const std::vector<std::string> lan = {"192.168.1.20", "10.1.9.9"};
  // The end of the window is inclusive: exactly 900 s is accepted, one nanosecond more is
  // WindowClosed.
  const auto inside = std::chrono::nanoseconds(900s);
  const auto after = inside + 1ns;
  struct Case {
    std::string_view caller;
    std::chrono::nanoseconds elapsed;
    SetupVerdict verdict;
  } cases[] = {
      {"127.0.0.1", 1h, std::nullopt},
      {"127.8.9.10", 1h, std::nullopt},
      {"::1", 1h, std::nullopt},
      {"10.1.9.200", inside, std::nullopt},
      {"::ffff:10.1.9.200", 0s, std::nullopt},
      {"10.1.9.200", after, SetupRefusal::WindowClosed},
      {"192.168.1.7", 901s, SetupRefusal::WindowClosed},
      {"10.1.2.3", 0s, SetupRefusal::OffNetwork},
      {"10.1.2.3", 1h, SetupRefusal::OffNetwork},  // off the LAN is told so even after the window
      {"0.1.9.9", 0s, SetupRefusal::OffNetwork},
      {"::ffff:127.0.0.1", 0s, SetupRefusal::OffNetwork},
      {"fe80::1", 0s, SetupRefusal::OffNetwork},
      {"2001:db8::1", 0s, SetupRefusal::OffNetwork},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_setup_caller(make_address(c.caller), lan, c.elapsed, setup_window), c.verdict) << c.caller;
  }
}

TEST(SetupCaller, NoLanAddressesLeavesOnlyLoopback) {
  const std::vector<std::string> none, unusable = {"127.0.0.1", "garbage"};
  for (const auto* lan : {&none, &unusable}) {
    EXPECT_EQ(check_setup_caller(make_address("127.0.0.1"), *lan, 0s, setup_window), std::nullopt);
    EXPECT_EQ(check_setup_caller(make_address("10.77.0.2"), *lan, 0s, setup_window), SetupRefusal::OffNetwork);
  }
}

TEST(SetupCaller, RefusalNamesAndSentences) {
  EXPECT_EQ(setup_refusal_name(SetupRefusal::OffNetwork), "OffNetwork");
  EXPECT_EQ(setup_refusal_name(SetupRefusal::WindowClosed), "WindowClosed");
  EXPECT_EQ(setup_refusal_name(SetupRefusal::ForeignOrigin), "ForeignOrigin");
  EXPECT_EQ(setup_refusal_sentence(SetupRefusal::OffNetwork), off_network);
  EXPECT_EQ(setup_refusal_sentence(SetupRefusal::WindowClosed), window_closed);
  EXPECT_EQ(setup_refusal_sentence(SetupRefusal::ForeignOrigin), foreign_origin);
}

TEST(SetupCaller, OriginMustNameTheHubItself) {
  const std::vector<std::string> lan = {"10.77.0.1"};
  struct Case {
    std::string_view origin;
    std::uint16_t port;
    bool hub;
  } cases[] = {
      {"http://127.0.0.1:8722", 8722, true},
      {"http://localhost:8722", 8722, true},
      {"HTTP://LOCALHOST:8722", 8722, true},
      {"http://10.77.0.1:8722", 8722, true},
      {"http://10.77.0.1", 80, true},
      {"http://10.77.0.1:80", 80, true},
      {"http://10.77.0.1", 8722, false},
      {"http://10.77.0.1:8723", 8722, false},
      {"http://10.77.0.2:8722", 8722, false},
      {"http://127.0.0.1:8722/", 8722, false},
      {"https://127.0.0.1:8722", 8722, false},
      {"http://elsewhere.example", 8722, false},
      {"http://elsewhere.example:8722", 8722, false},
      {"http://localhost.elsewhere.example:8722", 8722, false},
      {"http://user@127.0.0.1:8722", 8722, false},
      {"null", 8722, false},
      {"", 8722, false},
      // The computer's own name, as a page opened by name or through mDNS carries it.
      {"http://boat-pc:8722", 8722, true},
      {"http://Boat-PC:8722", 8722, true},
      {"http://boat-pc.local:8722", 8722, true},
      {"http://BOAT-PC.LOCAL:8722", 8722, true},
      {"http://boat-pc", 80, true},
      {"http://boat-pc:8723", 8722, false},
      {"http://boat-pc.local.", 8722, false},
      {"http://boat-pc.lan:8722", 8722, false},
      {"http://boat-pc.localx:8722", 8722, false},
      {"http://boat:8722", 8722, false},
      {"http://boat-pc.example:8722", 8722, false},
      {"http://.local:8722", 8722, false},
      {"http://:8722", 8722, false},
  };
  for (const auto& c : cases) EXPECT_EQ(origin_names_hub(c.origin, c.port, lan, "boat-pc"), c.hub) << c.origin;
  // An unknown host name matches nothing.
  EXPECT_FALSE(origin_names_hub("http://:8722", 8722, lan, ""));
  // An empty name followed by ".local" would equal this origin's host, so an empty host name has
  // to be ruled out before the suffix is considered.
  EXPECT_FALSE(origin_names_hub("http://.local:8722", 8722, lan, ""));
}

// A state base of its own with the log written beside it.
struct SetupGate : ::testing::Test {
  TempDir dir;
  std::filesystem::path log = dir / "Saltwhistler/logs/hub.log";

  // The variable is cleared before the log is set up, so that a value inherited from the shell
  // plays no part and the lines land in `log`.
  void SetUp() override {
    ::unsetenv("SW_HUB_LOG_DIR");
    init_log_file(dir.path());
  }

  SetupCall call(std::string_view peer, std::chrono::nanoseconds elapsed = 0s) const {
    return SetupCall{dir.path(), make_address(peer), std::nullopt, {"10.77.0.1"}, elapsed, "boat-pc"};
  }

  // Cuts the first 20 characters off each line, leaving the message the tests compare; substr
  // throws if a line is shorter than that. A log that does not exist yet reads as no lines.
  std::vector<std::string> log_texts() const {
    std::vector<std::string> texts;
    std::istringstream lines(std::filesystem::exists(log) ? read_file(log) : "");
    for (std::string l; std::getline(lines, l);) texts.push_back(l.substr(20));
    return texts;
  }
};

TEST_F(SetupGate, RefusalsAreLoggedWithAddressSentenceAndName) {
  EXPECT_EQ(check_setup_call(call("10.88.0.2")), (SetupStop{403, std::string(off_network)}));
  EXPECT_EQ(check_setup_call(call("10.77.0.2", 901s)), (SetupStop{403, std::string(window_closed)}));
  EXPECT_EQ(log_texts(), (std::vector<std::string>{
                             fmt::format("setup: refused 10.88.0.2 from {} (OffNetwork)", off_network),
                             fmt::format("setup: refused 10.77.0.2 from {} (WindowClosed)", window_closed),
                         }));
}

TEST_F(SetupGate, AcceptedLanCallIsLoggedLoopbackIsNot) {
  EXPECT_EQ(check_setup_call(call("127.0.0.1", 1h)), std::nullopt);
  EXPECT_EQ(check_setup_call(call("::1")), std::nullopt);
  // At 900 s the caller is still just inside the window. Only this call leaves a line, though all
  // three are accepted.
  EXPECT_EQ(check_setup_call(call("10.77.0.2", 900s)), std::nullopt);
  EXPECT_EQ(log_texts(),
            (std::vector<std::string>{"setup: LAN setup call from 10.77.0.2 accepted (claim window open)"}));
}

TEST_F(SetupGate, DamagedOrClaimedConfigurationIsAConflict) {
  const auto file = dir / "Saltwhistler/hub.json";
  std::filesystem::create_directories(file.parent_path());
  write_file(file, "{");
  const auto damaged = check_setup_call(call("127.0.0.1"));
  ASSERT_TRUE(damaged);
  EXPECT_EQ(damaged->status, 409);
  EXPECT_TRUE(damaged->sentence.starts_with(
      "this hub's configuration is damaged and must be repaired or removed first: " + file.string()))
      << damaged->sentence;

  const SetupStop claimed{409, "this hub is already set up; rotate its credential instead"};
  // Either field alone makes the hub claimed; a vid without a token is enough.
  for (const auto* text : {R"({"vid":"v1"})", R"({"token":"t"})"}) {
    write_file(file, text);
    EXPECT_EQ(check_setup_call(call("127.0.0.1")), claimed) << text;
    // Claimed wins over the caller rule: even an off-network caller learns only that.
    EXPECT_EQ(check_setup_call(call("10.88.0.2")), claimed) << text;
  }
  // A name and a hub id do not count as a claim. This matters because an identity call stores an
  // id before anyone has bootstrapped the hub.
  write_file(file, R"({"name":"boat","hub_id":"hub_0123456789ab4def8123abcd"})");
  EXPECT_EQ(check_setup_call(call("127.0.0.1")), std::nullopt);
  // Covers the whole test: neither the 409 answers nor the accepted loopback call wrote a line.
  EXPECT_TRUE(log_texts().empty());
}

TEST_F(SetupGate, ForeignOriginIsRefusedBeforeAnythingElse) {
  const auto file = dir / "Saltwhistler/hub.json";
  std::filesystem::create_directories(file.parent_path());
  write_file(file, R"({"vid":"v1"})");
  // Loopback would pass the caller rule and the stored vid would give 409, so the 403 below can
  // only come from the origin being judged first.
  auto c = call("127.0.0.1");
  c.origin = "http://elsewhere.example";
  EXPECT_EQ(check_setup_call(c), (SetupStop{403, std::string(foreign_origin)}));
  EXPECT_EQ(
      log_texts(),
      (std::vector<std::string>{fmt::format("setup: refused 127.0.0.1 from {} (ForeignOrigin)", foreign_origin)}));

  // Without hub.json the hub is unclaimed and its port is the default, which is why origins on
  // 8722 are accepted here.
  std::filesystem::remove(file);
  for (const auto* own : {"http://127.0.0.1:8722", "http://localhost:8722", "http://10.77.0.1:8722",
                          "http://boat-pc:8722", "http://boat-pc.local:8722"}) {
    c.origin = own;
    EXPECT_EQ(check_setup_call(c), std::nullopt) << own;
  }
  // A LAN device's page opened by the computer's name passes the origin rule and then the caller
  // rule, as any LAN caller.
  auto lan = call("10.77.0.2");
  lan.origin = "http://BOAT-PC.local:8722";
  EXPECT_EQ(check_setup_call(lan), std::nullopt);
  // The origin stays the hub's own and only the peer changes: a good Origin does not replace the
  // caller rule.
  lan.peer = make_address("10.88.0.2");
  EXPECT_EQ(check_setup_call(lan), (SetupStop{403, std::string(off_network)}));
  // The hub's own port is the one its configuration serves on.
  write_file(file, R"({"http_port":9000})");
  c.origin = "http://10.77.0.1:9000";
  EXPECT_EQ(check_setup_call(c), std::nullopt);
  // This origin was accepted above. With http_port at 9000 it is foreign, even for a loopback
  // caller.
  c.origin = "http://boat-pc.local:8722";
  EXPECT_EQ(check_setup_call(c), (SetupStop{403, std::string(foreign_origin)}));
}

}  // namespace
}  // namespace hub
