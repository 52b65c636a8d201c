// The remote command runner against a real SSH server as a fake router.

#include "app/router_ssh/ssh_run.hpp"

#include <gtest/gtest.h>

#include "common/sha256.hpp"
#include "testing/fake_ssh_router.hpp"
#include "testing/router_ssh_test_bed.hpp"

namespace app::router_ssh {
namespace ssh_run_test {
namespace {

using common::sha256_hex;

namespace asio = boost::asio;
using testing_support::FakeSshRouter;
using testing_support::FakeSshRouterOptions;
using testing_support::RouterSshTestBed;

using Outcome = std::expected<std::string, std::string>;

// One connection, `steps` run on it one after the other; each run's output or sentence.
asio::awaitable<std::vector<Outcome>> run_all(RouterSshContext context, const FakeSshRouter& router,
                                              std::vector<std::pair<std::string, std::optional<std::string>>> steps) {
  std::vector<Outcome> outcomes;
  auto session = co_await ssh_connect(context, router.address(), router.port(), router.password());
  if (!session) {
    outcomes.emplace_back(std::unexpected(session.error()));
    co_return outcomes;
  }
  for (auto& [command, input] : steps) {
    std::optional<std::string_view> bytes;
    if (input) bytes = *input;
    auto output = co_await ssh_run(*session, command, bytes);
    outcomes.push_back(output ? Outcome(output->text) : Outcome(std::unexpected(output.error())));
  }
  co_return outcomes;
}

class SshRunTest : public ::testing::Test {
 protected:
  SshRunTest() {
    options_.executables = {{"/etc/init.d/demo", "#!/bin/ash\necho demo \"$1\"\n"},
                            {"/sbin/hello", "#!/bin/ash\necho hello from sbin\n"}};
  }
  void SetUp() override {
    SKIP_UNLESS_FAKE_ROUTERS_RUN();
    router_ = std::make_unique<FakeSshRouter>(options_);
  }
  std::vector<Outcome> run(std::vector<std::pair<std::string, std::optional<std::string>>> steps,
                           RouterSshLimits limits = {}) {
    return bed_.run(run_all(bed_.context(limits), *router_, std::move(steps)));
  }

  FakeSshRouterOptions options_;
  std::unique_ptr<FakeSshRouter> router_;
  RouterSshTestBed bed_;
};

TEST_F(SshRunTest, RunsOneAfterAnotherOnOneConnectionReportingNoStatus) {
  const auto outcomes = run({
      {"true", std::nullopt},                     // nothing printed
      {"echo line; exit 3", std::nullopt},        // a failing exit is no failure of the run
      {"echo before; kill -9 $$", std::nullopt},  // nor is a signal
      {"cat", std::string()},                     // empty input: end of file at once
      {"printf '%s' \"$PATH\"", std::nullopt},    // the router's tools come first
      {"echo kept > /tmp/state; echo kept", std::nullopt},
      {"/etc/init.d/demo start; hello", std::nullopt},  // the test's own router programs
  });
  ASSERT_EQ(outcomes.size(), 7u);
  EXPECT_EQ(outcomes[0].value(), "");
  EXPECT_EQ(outcomes[1].value(), "line\n");
  EXPECT_EQ(outcomes[2].value(), "before\n");
  EXPECT_EQ(outcomes[3].value(), "");
  EXPECT_TRUE(outcomes[4].value().starts_with("/usr/local/sbin:")) << outcomes[4].value();
  EXPECT_EQ(outcomes[5].value(), "kept\n");
  EXPECT_EQ(outcomes[6].value(), "demo start\nhello from sbin\n");
  // What the router keeps lives in its own namespace, where the test can look.
  EXPECT_EQ(router_->router_file("/tmp/state"), "kept\n");
  EXPECT_FALSE(std::filesystem::exists("/tmp/state"));
}

TEST_F(SshRunTest, StandardOutputAndErrorKeepTheirArrivalOrder) {
  const auto outcomes =
      run({{"echo one; sleep 0.1; echo two >&2; sleep 0.1; echo three; sleep 0.1; echo four >&2; "
            "sleep 0.1; echo five",
            std::nullopt}});
  EXPECT_EQ(outcomes.at(0).value(), "one\ntwo\nthree\nfour\nfive\n");
}

TEST_F(SshRunTest, TwentyThousandBytesOfInputArriveIntact) {
  std::string input;
  for (int i = 0; i < 20000; ++i) input.push_back(static_cast<char>((i * 7 + i / 256) & 0xff));
  const auto outcomes = run({{"sha256sum; echo", input}, {"sh -s", std::string("echo from a script\n")}});
  EXPECT_EQ(outcomes.at(0).value(), sha256_hex(input) + "  -\n\n");
  EXPECT_EQ(outcomes.at(1).value(), "from a script\n");
}

TEST_F(SshRunTest, EachMessageIsDecodedOnItsOwn) {
  // The two bytes of "é" in two messages come out as two replacement characters; a byte that is
  // never UTF-8 as one.
  const auto outcomes =
      run({{"printf '\\303'; sleep 0.3; printf '\\251'; sleep 0.3; printf 'ok \\377\\n'", std::nullopt}});
  EXPECT_EQ(outcomes.at(0).value(), "\xEF\xBF\xBD\xEF\xBF\xBDok \xEF\xBF\xBD\n");
}

TEST_F(SshRunTest, AConnectionLostWhileCollectingGivesWhatArrivedAndLaterRunsFail) {
  // The shell's parent is the server's process for this connection; it gets the time to pass the
  // line on first.
  const auto outcomes = run(
      {{"echo partial; sleep 0.5; kill -9 $PPID; sleep 5; echo never", std::nullopt}, {"echo too late", std::nullopt}});
  EXPECT_EQ(outcomes.at(0).value(), "partial\n");
  EXPECT_EQ(outcomes.at(1).error(), "Could not open a session on the router: Channel send error");
}

TEST_F(SshRunTest, AConnectionLostDuringAnUploadFailsTheUpload) {
  const std::string image(8 << 20, 'x');
  const auto outcomes = run({{"head -c 1000 >/dev/null; kill -9 $PPID; sleep 5", image}});
  EXPECT_EQ(outcomes.at(0).error(), "Could not send the installer to the router: channel closed");
}

TEST_F(SshRunTest, ACommandThatStopsReadingFailsTheUploadAndTheConnectionGoesOn) {
  const std::string image(8 << 20, 'x');
  const auto outcomes = run({{"head -c 1000 >/dev/null", image}, {"echo still here", std::nullopt}});
  EXPECT_EQ(outcomes.at(0).error(), "Could not send the installer to the router: write zero byte into writer");
  EXPECT_EQ(outcomes.at(1).value(), "still here\n");
}

TEST_F(SshRunTest, WithoutInputNoEndOfFileIsSent) {
  // "cat" waits for its input until the connection's inactivity ends it.
  RouterSshLimits limits;
  limits.inactivity_timeout = std::chrono::seconds(1);
  const auto outcomes = run({{"echo waiting; cat; echo done", std::nullopt}}, limits);
  EXPECT_EQ(outcomes.at(0).value(), "waiting\n");
}

TEST_F(SshRunTest, OutputBeyondTheLimitIsCutAndSaidSo) {
  const auto outcomes =
      run({{"head -c 3000000 /dev/zero | tr '\\000' a", std::nullopt}, {"echo still here", std::nullopt}});
  EXPECT_EQ(outcomes.at(0).value(), std::string(ssh_run_output_limit, 'a') + std::string(ssh_run_output_cut_note));
  EXPECT_EQ(outcomes.at(1).value(), "still here\n");
}

// However busy a command keeps the connection, the run ends at the time limit of one command; the
// connection carries the next run.
TEST_F(SshRunTest, ACommandThatRunsPastItsTimeLimitIsLeftWithWhatItPrinted) {
  RouterSshLimits limits;
  limits.command_time_limit = std::chrono::milliseconds(500);
  const auto outcomes = run({{"echo started; while :; do echo . >&2; sleep 0.1; done", std::nullopt},
                             {"sleep 60", std::string(4 << 20, 'x')},
                             {"echo still here", std::nullopt}},
                            limits);
  const std::string& first = outcomes.at(0).value();
  EXPECT_TRUE(first.starts_with("started\n")) << first;
  EXPECT_TRUE(first.ends_with(ssh_run_time_limit_note)) << first;
  EXPECT_EQ(outcomes.at(1).error(), "Could not send the installer to the router: the command ran past its time limit");
  EXPECT_EQ(outcomes.at(2).value(), "still here\n");
}

class SshRunRefusedTest : public SshRunTest {
 protected:
  SshRunRefusedTest() { options_.sshd_options = {"MaxSessions 0"}; }
};

// OpenSSH refuses a session channel beyond MaxSessions with the code for "connect failed".
TEST_F(SshRunRefusedTest, ARefusedChannelFailsTheRunWithTheRoutersReason) {
  const auto outcomes = run({{"true", std::nullopt}});
  EXPECT_EQ(outcomes.at(0).error(), "Could not open a session on the router: Failed to open channel (ConnectFailed)");
}

TEST(SshRunChannelBuffer, AFullChannelPausesTheConnectionAndLosesNothing) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router({});
  RouterSshTestBed bed;
  auto config = router_ssh_client_config(std::chrono::seconds(30));
  config.channel_buffer = 1;
  const auto output = bed.run([&]() -> asio::awaitable<std::expected<std::string, std::string>> {
    RouterSocketAddress address{{127, 0, 0, 2}, 22};
    auto session = co_await SshSession::connect(
        bed.runtime.io().get_executor(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.2"), 22), config,
        std::make_unique<RouterSshHandler>(address, bed.host_keys), std::chrono::seconds(15));
    if (!session) co_return std::unexpected(session.error().description);
    auto signed_in = co_await session->sign_in_password("root", router.password());
    if (signed_in.outcome != SignInOutcome::success) co_return std::unexpected(std::string("sign-in"));
    auto run = co_await ssh_run(*session, "seq 1 30000");
    if (!run) co_return std::unexpected(run.error());
    co_return run->text;
  }());
  ASSERT_TRUE(output) << output.error();
  std::string expected;
  for (int i = 1; i <= 30000; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(*output, expected);
}

// The command answers before it reads its input, more than the channel holds: the run takes that
// output while it still sends, so the connection goes on reading the router's window changes and
// neither side waits for the other.
TEST(SshRunChannelBuffer, ACommandThatPrintsWhileItsInputIsStillOnTheWayNeverStalls) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router({});
  RouterSshTestBed bed;
  auto config = router_ssh_client_config(std::chrono::seconds(5));
  config.channel_buffer = 1;
  const std::string input(6 << 20, 'x');
  const auto output = bed.run([&]() -> asio::awaitable<std::expected<std::string, std::string>> {
    RouterSocketAddress address{{127, 0, 0, 2}, 22};
    auto session = co_await SshSession::connect(
        bed.runtime.io().get_executor(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.2"), 22), config,
        std::make_unique<RouterSshHandler>(address, bed.host_keys), std::chrono::seconds(15));
    if (!session) co_return std::unexpected(session.error().description);
    auto signed_in = co_await session->sign_in_password("root", router.password());
    if (signed_in.outcome != SignInOutcome::success) co_return std::unexpected(std::string("sign-in"));
    auto run = co_await ssh_run(*session, "seq 1 20000; wc -c; echo done", std::string_view(input));
    if (!run) co_return std::unexpected(run.error());
    co_return run->text;
  }());
  ASSERT_TRUE(output) << output.error();
  std::string expected;
  for (int i = 1; i <= 20000; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(*output, expected + std::to_string(input.size()) + "\ndone\n");
}

}  // namespace
}  // namespace ssh_run_test
}  // namespace app::router_ssh
