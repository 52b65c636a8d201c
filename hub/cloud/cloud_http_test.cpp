// The cloud client against a real TLS server on loopback, with certificates made for the test
// and the test's own authority as the only trusted one.

#include "hub/cloud/cloud_http.hpp"

#include <cstdlib>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include "testing/temp_dir.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using testing_support::TempDir;

// A test authority and two server certificates signed by it: one for localhost and 127.0.0.1,
// one for another name only.
class TestCertificates {
 public:
  // The authority comes first because both server certificates are signed with its key. The
  // openssl command line tool must be on the path.
  TestCertificates() {
    // A lambda, because ASSERT_EQ needs a function returning void and a constructor is not one. A
    // failed command ends only this lambda, so the later commands still run.
    const auto run = [&](const std::string& command) {
      ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    };
    const std::string d = dir_.path().string();
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test-ca -keyout " + d + "/ca.key -out " + d +
        "/ca.pem");
    // The host is matched against subjectAltName, and an address needs an IP entry of its own:
    // DNS:localhost alone would not cover 127.0.0.1.
    for (const auto& [name, san] : {std::pair<std::string, std::string>{"good", "DNS:localhost,IP:127.0.0.1"},
                                    std::pair<std::string, std::string>{"other", "DNS:other.test"}}) {
      run("openssl req -newkey rsa:2048 -nodes -subj /CN=" + name + " -keyout " + d + "/" + name + ".key -out " + d +
          "/" + name + ".csr");
      testing_support::write_file(dir_.path() / (name + ".ext"), "subjectAltName=" + san + "\n");
      run("openssl x509 -req -in " + d + "/" + name + ".csr -CA " + d + "/ca.pem -CAkey " + d +
          "/ca.key -CAcreateserial -days 2 -extfile " + d + "/" + name + ".ext -out " + d + "/" + name + ".pem");
    }
  }
  std::string path(const std::string& file) const { return (dir_.path() / file).string(); }

 private:
  TempDir dir_;
};

// Answers one HTTPS request with 200 "hello" (or only completes the handshake attempt).
class OneShotTlsServer {
 public:
  // Port 0 lets the system pick a free port, which port() reports. The thread starts last, once
  // the certificate and key are loaded and the acceptor listens, so a client may connect as soon
  // as the constructor returns.
  OneShotTlsServer(const TestCertificates& certs, const std::string& name)
      : tls_(asio::ssl::context::tls_server), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    tls_.use_certificate_chain_file(certs.path(name + ".pem"));
    tls_.use_private_key_file(certs.path(name + ".key"), asio::ssl::context::pem);
    thread_ = std::thread([this] {
      // Blocks until somebody connects. A test that makes a server must connect to it once, or the
      // join in the destructor never returns.
      tcp::socket socket = acceptor_.accept();
      asio::ssl::stream<tcp::socket> stream(std::move(socket), tls_);
      boost::system::error_code ec;
      // A client that refuses the certificate breaks off here. That is an expected end in the
      // refusal cases, so the thread leaves without failing the test.
      stream.handshake(asio::ssl::stream_base::server, ec);
      if (ec) return;
      std::string request;
      char buf[1024];
      // A GET has no body, so the blank line ends the request. It may arrive over several reads,
      // hence the search through everything gathered so far.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const std::size_t n = stream.read_some(asio::buffer(buf), ec);
        if (ec) return;
        request.append(buf, n);
      }
      asio::write(stream,
                  asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello")),
                  ec);
      stream.shutdown(ec);
    });
  }
  ~OneShotTlsServer() { thread_.join(); }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::io_context io_;
  asio::ssl::context tls_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

// A client whose TLS context is made at once, or one whose context its first request makes.
enum class TlsSetUp { at_once, deferred };

// Runs one GET to its end on a context of its own. io.run() returns once the request has finished,
// so done.get() has its answer ready and does not block.
std::expected<CloudHttpResponse, std::string> get(const std::string& url, TlsSetUp set_up = TlsSetUp::at_once) {
  std::expected<CloudHttpClient, std::string> client = make_deferred_cloud_http_client(std::chrono::seconds(5));
  if (set_up == TlsSetUp::at_once) client = make_cloud_http_client(std::chrono::seconds(5));
  if (!client) return std::unexpected(client.error());
  asio::io_context io;
  auto done = asio::co_spawn(io, client->send(CloudHttpRequest{.method = "GET", .url = url, .headers = {}, .body = {}}),
                             asio::use_future);
  io.run();
  return done.get();
}

TEST(CloudHttp, VerifiesTheCertificateAndTheHostItNames) {
  // Must be set before a client looks up its trusted authorities: OpenSSL reads the default
  // authority file from this variable.
  const TestCertificates certs;
  ::setenv("SSL_CERT_FILE", certs.path("ca.pem").c_str(), 1);
  struct Case {
    std::string cert;
    std::string host;
    bool ok;
  };
  const Case cases[] = {
      {"good", "127.0.0.1", true},
      {"good", "localhost", true},
      {"other", "127.0.0.1", false},
      {"other", "localhost", false},
  };
  for (const auto set_up : {TlsSetUp::at_once, TlsSetUp::deferred}) {
    for (const auto& c : cases) {
      // A new server for each case, as one serves a single connection. Leaving the loop body joins
      // its thread before the next case starts.
      OneShotTlsServer server(certs, c.cert);
      const std::string url = "https://" + c.host + ":" + std::to_string(server.port()) + "/api/hub/keys?t=secret";
      const auto answer = get(url, set_up);
      ASSERT_EQ(answer.has_value(), c.ok)
          << c.cert << " " << c.host << (set_up == TlsSetUp::deferred ? " deferred" : "") << ": "
          << (answer ? "" : answer.error());
      if (c.ok) {
        EXPECT_EQ(answer->status, 200u);
        EXPECT_EQ(answer->body, "hello");
      } else {
        // The refusal must come from the TLS step, not from a failed connection or a timeout, and
        // the query's "secret" must not show up in its text.
        EXPECT_TRUE(answer.error().starts_with("the secure connection could not be set up")) << answer.error();
        EXPECT_EQ(answer.error().find("secret"), std::string::npos);
      }
    }
  }

  // A certificate from an authority nobody trusts is refused as well.
  ::setenv("SSL_CERT_FILE", certs.path("other.pem").c_str(), 1);
  // other.pem did not sign the "good" certificate, so the right host name does not help here.
  OneShotTlsServer server(certs, "good");
  EXPECT_FALSE(get("https://127.0.0.1:" + std::to_string(server.port()) + "/").has_value());
  ::unsetenv("SSL_CERT_FILE");
}

TEST(CloudHttp, AddressesAreReadStrictly) {
  EXPECT_FALSE(parse_cloud_target("ftp://cloud.example/"));
  EXPECT_FALSE(parse_cloud_target("https:///nohost"));
  // The scheme is matched without regard to case, and wss counts as TLS just as https does.
  const auto t = parse_cloud_target("WSS://cloud.example:8443/api/hub/ws?t=x");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->tls);
  EXPECT_TRUE(t->host_is_name);
  EXPECT_EQ(t->port, 8443);
  EXPECT_EQ(t->target, "/api/hub/ws?t=x");
  // Without a port in the address the scheme decides it: 80 for http.
  EXPECT_EQ(parse_cloud_target("http://127.0.0.1/")->port, 80);
  const auto not_set_up = [] {
    // The request has no address either, so the expected error shows that the missing set-up is
    // reported ahead of an unreadable address.
    const CloudHttpClient unset;
    asio::io_context io;
    auto done = asio::co_spawn(io, unset.send(CloudHttpRequest{}), asio::use_future);
    io.run();
    return done.get();
  }();
  EXPECT_EQ(not_set_up.error(), "the cloud HTTP client is not set up");
}

TEST(CloudHttp, CloudStatusPassesOnly2xx) {
  for (std::uint16_t s : {200, 204, 299}) EXPECT_TRUE(cloud_status_ok(s, "hub_1")) << s;
  // 199 and 300 are the neighbours of the accepted range. 304 is refused here too, so a caller
  // that sends a conditional request has to look for it before using this check.
  for (std::uint16_t s : {100, 199, 300, 304, 401, 500}) {
    const auto r = cloud_status_ok(s, "hub_abc");
    ASSERT_FALSE(r) << s;
    EXPECT_EQ(r.error(), fmt::format("REFUSED by the cloud: HTTP {} (device hub_abc)", s));
  }
}

}  // namespace
}  // namespace hub
