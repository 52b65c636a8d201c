// The connection against real SSH servers as fake routers (testing/fake_ssh_router.hpp).

#include <cstdlib>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "app/router_ssh/router_host_keys.hpp"
#include "app/router_ssh/router_ssh.hpp"
#include "app/router_ssh/ssh_key_text.hpp"
#include "app/router_ssh/ssh_run.hpp"
#include "testing/fake_ssh_router.hpp"
#include "testing/process.hpp"
#include "testing/router_ssh_test_bed.hpp"

namespace app::router_ssh {
namespace {

namespace asio = boost::asio;
using testing_support::FakeSshRouter;
using testing_support::FakeSshRouterOptions;
using testing_support::read_file;
using testing_support::RouterSshTestBed;

// Connects, runs `command` and drops the connection; the run's output or the first sentence.
asio::awaitable<std::expected<std::string, std::string>> connect_and_run(RouterSshContext context, std::string host,
                                                                         std::optional<std::uint16_t> port,
                                                                         std::string password, std::string command,
                                                                         bool lockdown = false) {
  // Chosen before it is awaited: g++ 12 mishandles a co_await in each arm of a conditional.
  auto connecting = lockdown ? lockdown_ssh_connect(context, host, port.value_or(22), password)
                             : ssh_connect(context, host, port, password);
  auto session = co_await std::move(connecting);
  if (!session) co_return std::unexpected(session.error());
  auto output = co_await ssh_run(*session, std::move(command));
  if (!output) co_return std::unexpected(output.error());
  co_return output->text;
}

// The sentence of a connect that failed; none for one that succeeded (and is dropped at once).
asio::awaitable<std::optional<std::string>> connect_error(RouterSshContext context, std::string host,
                                                          std::optional<std::uint16_t> port, std::string password,
                                                          bool lockdown = false) {
  // Chosen before it is awaited: g++ 12 mishandles a co_await in each arm of a conditional.
  auto connecting = lockdown ? lockdown_ssh_connect(context, host, port.value_or(22), password)
                             : ssh_connect(context, host, port, password);
  auto session = co_await std::move(connecting);
  if (session) co_return std::nullopt;
  co_return session.error();
}

// An acceptor of the test's own network namespace that counts the connections it is offered and
// holds them open, silent.
class SilentListener {
 public:
  explicit SilentListener(const std::string& address, std::uint16_t port = 0)
      : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address(address), port)) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~SilentListener() {
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  int accepted() const { return accepted_; }

 private:
  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, asio::ip::tcp::socket socket) {
      if (ec) return;
      ++accepted_;
      held_.push_back(std::move(socket));
      accept();
    });
  }
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::vector<asio::ip::tcp::socket> held_;
  std::atomic<int> accepted_ = 0;
  std::thread thread_;
};

TEST(RouterSshConnect, ARefusedAddressIsNeverConnectedTo) {
  // The test's network namespace is its own: these addresses exist here only.
  for (const char* address : {"8.8.8.8", "100.128.0.1", "172.32.0.1"}) {
    ASSERT_EQ(std::system((std::string("ip addr add ") + address + "/32 dev lo 2>/dev/null || true").c_str()), 0);
  }
  SilentListener listener("0.0.0.0", 22);
  RouterSshTestBed bed;
  const std::pair<const char*, std::string> cases[] = {
      {"8.8.8.8", "8.8.8.8 is not a LAN address — refusing to connect"},
      {"100.128.0.1", "100.128.0.1 is not a LAN address — refusing to connect"},
      {"172.32.0.1", "172.32.0.1 is not a LAN address — refusing to connect"},
      {"::ffff:8.8.8.8", "IPv6 routers are not supported for agent install"},
      {"localhost", "localhost is not an IP address — enter the router's LAN address"},
  };
  for (const auto& [host, sentence] : cases) {
    EXPECT_EQ(bed.run(connect_error(bed.context(), host, std::nullopt, "pw")), sentence);
    EXPECT_EQ(bed.run(connect_error(bed.context(), host, 22, "pw", true)), sentence);
  }
  EXPECT_EQ(listener.accepted(), 0);
  EXPECT_FALSE(std::filesystem::exists(bed.host_keys_file()));
}

TEST(RouterSshConnect, AClosedPortAndPortZeroFailAtOnceWithTheOperatingSystemsText) {
  RouterSshTestBed bed;
  for (const std::uint16_t port : {std::uint16_t{0}, std::uint16_t{1}}) {
    EXPECT_EQ(bed.run(connect_error(bed.context(), "127.0.0.1", port, "pw")),
              "Could not open an SSH connection to 127.0.0.1: Connection refused");
  }
}

// A command whose turn at the router does not come within its limit says the router is busy and
// connects to nothing: the port here is closed, so a connect would be refused in other words.
TEST(RouterSshConnect, ACommandWhoseTurnDoesNotComeSaysTheRouterIsBusy) {
  RouterSshTestBed bed;
  auto held = bed.run(bed.turns->take("127.0.0.1", std::chrono::milliseconds(0)));
  ASSERT_TRUE(held);
  RouterSshLimits limits;
  limits.turn_wait_limit = std::chrono::milliseconds(0);
  EXPECT_EQ(bed.run(connect_error(bed.context(limits), "127.0.0.1", 1, "pw")),
            "Another command is still working on the router at 127.0.0.1 — try again when it has finished.");
  EXPECT_EQ(RouterSshLimits{}.turn_wait_limit, std::chrono::minutes(2));
  // Given back, the router is free at once.
  held.reset();
  EXPECT_EQ(bed.run(connect_error(bed.context(limits), "127.0.0.1", 1, "pw")),
            "Could not open an SSH connection to 127.0.0.1: Connection refused");
}

TEST(RouterSshConnect, ASilentListenerTimesOutAtTheConnectLimit) {
  SilentListener listener("127.0.0.1");
  RouterSshTestBed bed;
  RouterSshLimits limits;
  limits.connect_time_limit = std::chrono::milliseconds(300);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(bed.run(connect_error(bed.context(limits), "127.0.0.1", listener.port(), "pw")),
            "Timed out connecting to 127.0.0.1 — is SSH enabled on the router?");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
  EXPECT_EQ(listener.accepted(), 1);
}

TEST(RouterSshConnect, FirstUseRecordsTheKeyAndTheNextUseChangesNothing) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router({});
  RouterSshTestBed bed;
  auto first = bed.run(connect_and_run(bed.context(), router.address(), std::nullopt, router.password(), "echo hi"));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, "hi\n");

  const std::string recorded = read_file(bed.host_keys_file());
  const auto entry = nlohmann::json::parse(recorded)["127.0.0.2:22"];
  EXPECT_EQ(entry["algorithm"].get<std::string>() + " " + entry["key"].get<std::string>(), router.host_public_key());

  auto second = bed.run(connect_and_run(bed.context(), router.address(), 22, router.password(), "echo again"));
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, "again\n");
  EXPECT_EQ(read_file(bed.host_keys_file()), recorded);
}

TEST(RouterSshConnect, AnRsaKeyIsRecordedUnderItsKeyTypeNotTheSignatureAlgorithm) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouterOptions options;
  options.host_key_type = "rsa";
  FakeSshRouter router(options);
  RouterSshTestBed bed;
  auto run = bed.run(connect_and_run(bed.context(), router.address(), std::nullopt, router.password(), "true"));
  ASSERT_TRUE(run) << run.error();
  const auto entry = nlohmann::json::parse(read_file(bed.host_keys_file()))["127.0.0.2:22"];
  EXPECT_EQ(entry["algorithm"], "ssh-rsa");
  EXPECT_EQ("ssh-rsa " + entry["key"].get<std::string>(), router.host_public_key());
}

TEST(RouterSshConnect, ARouterWithANewKeyIsRefusedBeforeThePasswordIsSent) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  for (const char* new_type : {"ed25519", "ecdsa"}) {
    FakeSshRouter router({});
    RouterSshTestBed bed;
    ASSERT_TRUE(bed.run(connect_and_run(bed.context(), router.address(), std::nullopt, router.password(), "true")));
    const std::string recorded = read_file(bed.host_keys_file());
    const auto first = router.host_public_key();
    const auto first_blob = decode_base64(first.substr(first.find(' ') + 1)).value();

    FakeSshRouterOptions changed = router.options();
    router.stop();
    changed.host_key_type = new_type;
    FakeSshRouter reflashed(changed);
    const auto presented = reflashed.host_public_key();
    const auto blob = decode_base64(presented.substr(presented.find(' ') + 1)).value();
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(bed.run(connect_error(bed.context(), router.address(), std::nullopt, router.password())),
                "Could not open an SSH connection to 127.0.0.2: the router's host key (" +
                    presented.substr(0, presented.find(' ')) + " " + host_key_fingerprint(blob) +
                    ") does not match the key recorded for 127.0.0.2 port 22 (ssh-ed25519 " +
                    host_key_fingerprint(first_blob) +
                    ") — if the router was reset or re-flashed, forget the recorded key and try again");
    }
    EXPECT_EQ(read_file(bed.host_keys_file()), recorded);
    ASSERT_TRUE(reflashed.wait_for_log("Connection closed by 127.0.0.1"));
    EXPECT_EQ(reflashed.log().find("password"), std::string::npos) << reflashed.log();

    // The fingerprint is the one OpenSSH shows for the key.
    testing_support::write_file(bed.dir / "presented.pub", presented + "\n");
    testing_support::ChildProcess keygen("/usr/bin/ssh-keygen",
                                         {{"-l", "-f", (bed.dir / "presented.pub").string()}, {}});
    EXPECT_NE(keygen.stdout_when_done(std::chrono::seconds(20)).find(host_key_fingerprint(blob)), std::string::npos);

    // Once the person has confirmed the key the refusal showed, that key is the one trusted there.
    const std::string shown = presented.substr(0, presented.find(' ')) + " " + host_key_fingerprint(blob);
    EXPECT_EQ(bed.call("trust_router_host_key", nlohmann::json{{"host", "127.0.0.2"}, {"key", shown}}).value(),
              "The key " + shown +
                  " is now trusted for 127.0.0.2 port 22 — a connection there presenting any other key is refused.");
    const auto entry = nlohmann::json::parse(read_file(bed.host_keys_file()))["127.0.0.2:22"];
    EXPECT_EQ(entry["algorithm"].get<std::string>() + " " + entry["key"].get<std::string>(), presented);
    EXPECT_TRUE(bed.run(connect_and_run(bed.context(), router.address(), std::nullopt, router.password(), "true")));
    EXPECT_EQ(nlohmann::json::parse(read_file(bed.host_keys_file()))["127.0.0.2:22"], entry);

    // A router presenting yet another key there is refused as before.
    reflashed.stop();
    FakeSshRouterOptions again = changed;
    again.host_key_type = std::string(new_type) == "ed25519" ? "ecdsa" : "ed25519";
    FakeSshRouter impostor(again);
    const auto error = bed.run(connect_error(bed.context(), router.address(), std::nullopt, router.password()));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("does not match the key recorded for 127.0.0.2 port 22 (" + shown + ")"), std::string::npos)
        << *error;
    EXPECT_EQ(nlohmann::json::parse(read_file(bed.host_keys_file()))["127.0.0.2:22"], entry);
  }
}

// The person can have trusted only the key the app was refused at that very address and port, and
// only once they confirmed its fingerprint; the record of any other router stays as it was.
TEST(TrustRouterHostKey, TrustsOnlyTheKeyLastRefusedThereWhoseFingerprintWasConfirmed) {
  RouterSshTestBed bed;
  const SshHostKey recorded{"ssh-ed25519", std::string(51, 'k')};
  const SshHostKey presented{"ssh-ed25519", std::string(51, 'p')};
  const SshHostKey later{"ecdsa-sha2-nistp256", std::string(104, 'l')};
  for (const std::uint16_t port : {22, 2222}) {
    ASSERT_EQ(bed.host_keys->check_and_record("192.168.8.1", port, recorded).value(), RouterHostKeys::Match::recorded);
  }
  const auto trust = [&](nlohmann::json args) {
    auto answer = bed.call("trust_router_host_key", std::move(args));
    return answer ? "answered " + answer->get<std::string>() : answer.error();
  };
  const std::string shown = shown_host_key(presented);

  EXPECT_EQ(trust({{"host", "8.8.8.8"}, {"key", shown}}), "8.8.8.8 is not a LAN address — refusing to connect");
  EXPECT_EQ(trust({{"host", "192.168.8.1"}, {"key", shown}}),
            "This computer has not been shown another key at 192.168.8.1 port 22 since the app started — connect to "
            "the router again, and compare the key it shows.");
  ASSERT_EQ(bed.host_keys->check_and_record("192.168.8.1", 22, presented).value(), RouterHostKeys::Match::different);
  // Another port is another entry; a fingerprint that is not the one shown trusts nothing.
  EXPECT_TRUE(trust({{"host", "192.168.8.1"}, {"port", 2222}, {"key", shown}}).starts_with("This computer has not"));
  EXPECT_EQ(trust({{"host", "192.168.8.1"}, {"key", shown_host_key(later)}}),
            "The router at 192.168.8.1 port 22 last showed the key " + shown + ", not " + shown_host_key(later) +
                " — nothing was trusted; compare the key it shows now.");
  // The router showed yet another key since: the one confirmed is no longer what it shows.
  ASSERT_EQ(bed.host_keys->check_and_record("192.168.8.1", 22, later).value(), RouterHostKeys::Match::different);
  EXPECT_TRUE(trust({{"host", "192.168.8.1"}, {"key", shown}}).starts_with("The router at 192.168.8.1 port 22 last "));
  EXPECT_EQ(bed.host_keys->recorded("192.168.8.1", 22).value()->blob, recorded.blob);

  ASSERT_EQ(bed.host_keys->check_and_record("192.168.8.1", 22, presented).value(), RouterHostKeys::Match::different);
  EXPECT_EQ(trust({{"host", "192.168.8.1"}, {"port", nullptr}, {"key", shown}}),
            "answered The key " + shown +
                " is now trusted for 192.168.8.1 port 22 — a connection there presenting any other key is refused.");
  EXPECT_EQ(bed.host_keys->check_and_record("192.168.8.1", 22, presented).value(), RouterHostKeys::Match::same);
  EXPECT_EQ(bed.host_keys->check_and_record("192.168.8.1", 22, later).value(), RouterHostKeys::Match::different);
  EXPECT_EQ(bed.host_keys->recorded("192.168.8.1", 2222).value()->blob, recorded.blob);
}

TEST(RouterSshConnect, AWrongPasswordIsRefusedWithTheSignInSentence) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router({});
  RouterSshTestBed bed;
  EXPECT_EQ(bed.run(connect_error(bed.context(), router.address(), std::nullopt, "not the password")),
            "The router refused the admin password over SSH — check the password, and that SSH access is enabled on "
            "the LAN.");
  EXPECT_TRUE(router.wait_for_log("Failed password for root"));
  EXPECT_TRUE(router.wait_for_log("Connection closed by authenticating user root 127.0.0.1"));
}

TEST(RouterSshConnect, ADroppedConnectionIsClosedWithoutADisconnectMessage) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router({});
  RouterSshTestBed bed;
  ASSERT_TRUE(bed.run(connect_and_run(bed.context(), router.address(), std::nullopt, router.password(), "true")));
  ASSERT_TRUE(router.wait_for_log("Connection closed by 127.0.0.1"));
  EXPECT_EQ(router.log().find("Received disconnect"), std::string::npos) << router.log();
}

// The inactivity time-outs shortened: 1 s on an ordinary connection, 3 s on a lockdown one, with
// a second of margin either way for a busy machine.
TEST(RouterSshConnect, SilenceLongerThanTheInactivityTimeOutEndsTheConnection) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router({});
  RouterSshTestBed bed;
  RouterSshLimits limits;
  limits.inactivity_timeout = std::chrono::seconds(1);
  limits.lockdown_inactivity_timeout = std::chrono::seconds(3);
  const std::string silent = "echo early; sleep 2; echo late";
  auto ordinary =
      bed.run(connect_and_run(bed.context(limits), router.address(), std::nullopt, router.password(), silent));
  ASSERT_TRUE(ordinary) << ordinary.error();
  EXPECT_EQ(*ordinary, "early\n");
  auto lockdown = bed.run(connect_and_run(bed.context(limits), router.address(), 22, router.password(), silent, true));
  ASSERT_TRUE(lockdown) << lockdown.error();
  EXPECT_EQ(*lockdown, "early\nlate\n");
  // Something printed within every limit keeps the connection, however long it all takes.
  auto chatty = bed.run(connect_and_run(bed.context(limits), router.address(), std::nullopt, router.password(),
                                        "for i in 1 2 3 4 5 6; do echo $i; sleep 0.4; done"));
  ASSERT_TRUE(chatty) << chatty.error();
  EXPECT_EQ(*chatty, "1\n2\n3\n4\n5\n6\n");
}

// libssh gives up a connect after 10 seconds of its own unless driven as it is here. The one
// test that waits in earnest: a router that greets only after 10.5 s is still reached (about 11 s).
TEST(RouterSshConnect, ARouterSlowerThanTenSecondsIsReachedWithinTheFifteenSecondLimit) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router({});
  // A relay on 127.0.0.3 that lets the router's greeting through only after 10.5 seconds.
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.3"), 22));
  std::thread relay([&] {
    asio::ip::tcp::socket client(io), server(io);
    acceptor.accept(client);
    std::this_thread::sleep_for(std::chrono::milliseconds(10500));
    server.connect(asio::ip::tcp::endpoint(asio::ip::make_address(router.address()), router.port()));
    const auto pipe = [](asio::ip::tcp::socket& from, asio::ip::tcp::socket& to) {
      char buffer[16384];
      boost::system::error_code ec;
      for (;;) {
        const std::size_t n = from.read_some(asio::buffer(buffer), ec);
        if (ec || asio::write(to, asio::buffer(buffer, n), ec) != n || ec) break;
      }
      to.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    };
    std::thread back([&] { pipe(server, client); });
    pipe(client, server);
    back.join();
  });
  RouterSshTestBed bed;
  auto run = bed.run(connect_and_run(bed.context(), "127.0.0.3", std::nullopt, router.password(), "echo reached"));
  relay.join();
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(*run, "reached\n");
}

}  // namespace
}  // namespace app::router_ssh
