#include "app/base/https_get.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "testing/release_host.hpp"
#include "testing/temp_dir.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;

const HttpsLimits small{1'000, 60s};

struct HttpsGet : ::testing::Test {
  testing_support::ReleaseHost host;
  void SetUp() override { ASSERT_TRUE(host.ready()); }
  static std::string url(std::string_view path) { return "https://127.0.0.1:18472" + std::string(path); }
};

TEST_F(HttpsGet, FetchesAFileFromAVerifiedHost) {
  host.put("/files/a.txt", "hello");
  const auto got = https_get(url("/files/a.txt"), small);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->status, 200u);
  EXPECT_EQ(got->body, "hello");
  EXPECT_EQ(got->url, url("/files/a.txt"));
  EXPECT_EQ(got->header("content-type"), "application/octet-stream");

  const auto missing = https_get(url("/files/none"), small);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404u) << "any status is an answer";
}

TEST_F(HttpsGet, FollowsRedirectsOnlyToHttps) {
  host.put("/files/b.txt", "bee");
  host.put("/go/b.redirect", "/files/b.txt");
  const auto got = https_get(url("/go/b"), small);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->body, "bee");
  EXPECT_EQ(got->url, url("/files/b.txt"));

  host.put("/go/plain.redirect", "http://127.0.0.1:18472/files/b.txt");
  EXPECT_EQ(https_get(url("/go/plain"), small).error(), "a redirect to an address that is not https");
  host.put("/go/loop.redirect", "/go/loop");
  EXPECT_EQ(https_get(url("/go/loop"), small).error(), "too many redirects");
}

TEST_F(HttpsGet, CredentialsNeverFollowARedirectToAnotherHostOrPort) {
  host.put("/h/echo.echo", "");
  const HttpsRequest with_credentials{"GET",
                                      {{"Authorization", "Bearer page-token"},
                                       {"Cookie", "session=1"},
                                       {"Proxy-Authorization", "Basic eA=="},
                                       {"X-Kept", "yes"}},
                                      ""};
  const struct {
    const char* location;
    bool kept;
  } cases[] = {
      {"/h/echo", true},
      {"https://127.0.0.1:18472/h/echo", true},
      {"https://127.0.0.2:18472/h/echo", false},
      {"https://127.0.0.1:18473/h/echo", false},
  };
  for (const auto& c : cases) {
    host.put("/go/echo.redirect", c.location);
    const auto got = https_request(url("/go/echo"), with_credentials, small);
    ASSERT_TRUE(got) << c.location << ": " << got.error();
    EXPECT_EQ(got->url, c.location[0] == '/' ? url(c.location) : std::string(c.location));
    const std::string& seen = got->body;
    EXPECT_NE(seen.find("X-Kept: yes\n"), std::string::npos) << seen;
    for (const char* credential :
         {"Authorization: Bearer page-token\n", "Cookie: session=1\n", "Proxy-Authorization: Basic eA==\n"}) {
      EXPECT_EQ(seen.find(credential) != std::string::npos, c.kept) << c.location << " " << credential << seen;
    }
  }
}

TEST_F(HttpsGet, ACancelEndsARequestThatIsUnderWayAtOnce) {
  host.put("/files/slow", std::string(800, 's'));
  host.put("/files/slow.stall", "");  // half the body comes, then nothing
  boost::asio::io_context io(1);
  auto cancel = std::make_shared<HttpsCancel>();
  std::optional<std::expected<HttpsResponse, std::string>> outcome;
  boost::asio::co_spawn(
      io, https_request_task(url("/files/slow"), {}, {1'000, std::chrono::minutes(5)}, cancel),
      [&](std::exception_ptr, std::expected<HttpsResponse, std::string> r) { outcome = std::move(r); });
  // Once the host has been asked, the cancel comes from another thread.
  std::thread canceller([&] {
    while (host.requests().find("GET /files/slow\n") == std::string::npos) std::this_thread::sleep_for(10ms);
    cancel->cancel();
  });
  io.run();
  canceller.join();
  ASSERT_TRUE(outcome.has_value());
  ASSERT_FALSE(*outcome);
  EXPECT_EQ(outcome->error(), "Request cancelled");

  // One cancelled before it starts never reaches the host.
  const auto before = host.requests();
  boost::asio::io_context again(1);
  auto early = std::make_shared<HttpsCancel>();
  early->cancel();
  outcome.reset();
  boost::asio::co_spawn(
      again, https_request_task(url("/files/a"), {}, small, early),
      [&](std::exception_ptr, std::expected<HttpsResponse, std::string> r) { outcome = std::move(r); });
  again.run();
  ASSERT_TRUE(outcome.has_value() && !*outcome);
  EXPECT_EQ(outcome->error(), "Request cancelled");
  EXPECT_EQ(host.requests(), before);
}

TEST_F(HttpsGet, RefusesAnswersOverTheCap) {
  host.put("/files/declared.declare", "5000");
  EXPECT_EQ(https_get(url("/files/declared"), small).error(), "the answer is larger than 1000 bytes");
  host.put("/files/chunked", std::string(3000, 'x'));
  host.put("/files/chunked.chunked", "");
  EXPECT_EQ(https_get(url("/files/chunked"), small).error(), "the answer is larger than 1000 bytes");
  EXPECT_TRUE(https_get(url("/files/chunked"), HttpsLimits{3000, 60s})) << "exactly the cap";
}

TEST_F(HttpsGet, RefusesAddressesThatAreNotHttps) {
  for (const char* address : {"http://127.0.0.1:18472/files/a", "ftp://127.0.0.1/a", "https:///a", "not an address",
                              "https://user:secret@127.0.0.1:18472/a"}) {
    const auto got = https_get(address, small);
    ASSERT_FALSE(got) << address;
    EXPECT_TRUE(got.error() == "the address is not an https address" ||
                got.error() == "the address is not a valid address")
        << address << ": " << got.error();
  }
}

TEST_F(HttpsGet, AHostNotCertifiedByATrustedAuthorityOrForAnotherNameFails) {
  host.put("/files/a.txt", "hello");
  // The certificate names 127.0.0.1 only.
  const auto other_name = https_get("https://localhost:18472/files/a.txt", small);
  ASSERT_FALSE(other_name);
  EXPECT_TRUE(other_name.error().starts_with("the secure connection to localhost could not be set up ("))
      << other_name.error();

  testing_support::TempDir empty;
  testing_support::write_file(empty / "none.pem", "");
  const std::string saved = std::getenv("SSL_CERT_FILE");
  ::setenv("SSL_CERT_FILE", (empty / "none.pem").c_str(), 1);
  ::setenv("SSL_CERT_DIR", empty.path().c_str(), 1);
  const auto untrusted = https_get(url("/files/a.txt"), small);
  ::setenv("SSL_CERT_FILE", saved.c_str(), 1);
  ::unsetenv("SSL_CERT_DIR");
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(untrusted.error().starts_with("the secure connection to 127.0.0.1 could not be set up ("))
      << untrusted.error();
}

TEST(HttpsGetLimits, AHostThatNeverAnswersRunsOutOfTime) {
  // Accepts connections (the kernel does) and never speaks.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t size = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  const auto got = https_get("https://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x", HttpsLimits{1000, 300ms});
  ::close(fd);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "127.0.0.1 did not answer in time");

  EXPECT_TRUE(https_get("https://127.0.0.1:9/x", small).error().starts_with("could not connect to 127.0.0.1:9 ("));
}

}  // namespace
}  // namespace app
