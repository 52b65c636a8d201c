/*
 * Runs the LAN HTTP client against a real peer: a Python server in a child process, speaking plain
 * HTTP on one port and HTTPS on another with a certificate made at start. The tests build a
 * request with get() and pass it to send(), which drives an io_context until the coroutine has
 * finished. For most paths the peer echoes the request as JSON, so a test can check what really
 * arrived. The machine needs the openssl tool and /usr/bin/python3, and some time-out cases rely
 * on how the test namespace routes packets and resolves names.
 */
#include "hub/net/lan_http.hpp"

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempDir;

// A real HTTP and HTTPS server (Python's http.server) with a few routes that show what arrived.
constexpr std::string_view peer_script = R"py(
import http.server, json, ssl, sys, threading, time

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def answer(self, status, body, extra=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
    def handle_any(self):
        n = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(n).decode() if n else ""
        parts = self.path.split("/")
        if parts[1] == "status":
            self.answer(int(parts[2]), b"status " + parts[2].encode())
        elif parts[1] == "big":
            self.answer(200, b"x" * int(parts[2]))
        elif parts[1] == "chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            left = int(parts[2])
            while left > 0:
                k = min(left, 1000)
                self.wfile.write(b"%x\r\n" % k + b"y" * k + b"\r\n")
                left -= k
            self.wfile.write(b"0\r\n\r\n")
        elif parts[1] == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"partial")
            self.wfile.flush()
            time.sleep(30)
        else:
            seen = {"method": self.command, "target": self.path, "body": body,
                    "headers": {k.lower(): v for k, v in self.headers.items()}}
            self.answer(200, json.dumps(seen).encode(), [("Content-Type", "application/json"), ("X-Peer", "py")])
    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = handle_any

plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
secure.socket = ctx.wrap_socket(secure.socket, server_side=True)
for s in (plain, secure):
    threading.Thread(target=s.serve_forever, daemon=True).start()
print("ready %d %d" % (plain.server_address[1], secure.server_address[1]), file=sys.stderr, flush=True)
threading.Event().wait()
)py";

// Owns the server process and the directory with its script, key and certificate. Once the
// constructor returns, both ports are bound and known; any failure on the way throws.
class LanHttpPeer {
 public:
  LanHttpPeer() {
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=router.lan -days 2 "
        "-keyout '" +
        (dir_ / "key.pem").string() + "' -out '" + (dir_ / "cert.pem").string() + "' >/dev/null 2>&1";
    // The certificate must exist before the process starts, because the script loads it before it
    // reports its ports. The tool's output is discarded, so only its exit status tells of a
    // failure.
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make a test certificate");
    testing_support::write_file(dir_ / "peer.py", peer_script);
    process_ = std::make_unique<ChildProcess>(
        "/usr/bin/python3",
        testing_support::ProcessOptions{
            {(dir_ / "peer.py").string(), (dir_ / "cert.pem").string(), (dir_ / "key.pem").string()}, {}});
    // The script binds both sockets before it prints its one line, so a complete line means that
    // connections will be taken. The system picks the ports, which lets several test runs share a
    // machine.
    if (!process_->wait_for_stderr("\n", 60s)) throw std::runtime_error("the HTTP peer did not start");
    const auto line = process_->stderr_text();
    // If the script died at start, its error output is what was read; it does not match the
    // pattern and ends up in the exception's text.
    if (std::sscanf(line.c_str(), "ready %hu %hu", &http_port_, &https_port_) != 2) {
      throw std::runtime_error("the HTTP peer said: " + line);
    }
  }
  std::string http(std::string_view path) const { return fmt("http", http_port_, path); }
  std::string https(std::string_view path) const { return fmt("https", https_port_, path); }
  std::uint16_t http_port() const { return http_port_; }

 private:
  static std::string fmt(std::string_view scheme, std::uint16_t port, std::string_view path) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + std::string(path);
  }
  // Declared before the process so that it is destroyed after it: members go in reverse order, and
  // the server's files outlast the server.
  TempDir dir_;
  std::unique_ptr<ChildProcess> process_;
  std::uint16_t http_port_ = 0, https_port_ = 0;
};

// Started at the first call and kept until the test program ends, so the cost of making a
// certificate and starting Python is paid once. If the constructor throws, the next call tries
// again.
LanHttpPeer& peer() {
  static LanHttpPeer instance;
  return instance;
}

using Result = std::expected<LanHttpResponse, LanHttpError>;

LanHttpRequest get(std::string url, std::string method = "GET") {
  LanHttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  return request;
}

// The default cap equals that of LanHttpOptions, so limits(300ms) changes the time-out alone.
LanHttpOptions limits(std::chrono::milliseconds timeout, std::size_t max_answer_bytes = 4'194'304) {
  LanHttpOptions options;
  options.timeout = timeout;
  options.max_answer_bytes = max_answer_bytes;
  return options;
}

// Drives one request to its end on the caller's io_context, which can be used again for the next
// request: restart() clears the stopped state that a context enters when it runs out of work. The
// client is only referenced, which holds because the function does not return before the coroutine
// is done. future.get() also passes on an exception thrown inside it.
Result send(asio::io_context& io, const LanHttpClient& client, LanHttpRequest request) {
  auto future = asio::co_spawn(io, client.send(std::move(request)), asio::use_future);
  // Only until the request ends: an abandoned name lookup may still hold the run time.
  io.restart();
  while (future.wait_for(0s) != std::future_status::ready) io.run_one();
  return future.get();
}

// Gives the request a fresh io_context and client, so nothing carries over between calls.
Result send(LanHttpRequest request, LanHttpOptions options = {}) {
  asio::io_context io;
  const auto client = make_lan_http_client(options);
  if (!client) throw std::runtime_error(client.error());
  return send(io, *client, std::move(request));
}

TEST(LanHttp, SendsMethodTargetHeadersBodyAndBasicAuthOverPlainHttp) {
  auto request = get(peer().http("/api/status/gps?x=1"), "POST");
  request.headers = {{"X-Test", "yes"}, {"Content-Type", "application/json"}};
  // The colon and the space in the password show that the credentials are joined and encoded as
  // they are; only the first colon separates the name from the password.
  request.basic_auth = BasicAuth{"admin", "pa:ss word"};
  request.body = R"({"a":1})";
  const auto result = send(request);
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_EQ(result->status, 200u);
  // The peer sends "X-Peer" and "Content-Type"; asking in lower and in upper case shows that the
  // lookup ignores case.
  EXPECT_EQ(result->header("x-peer"), "py");
  EXPECT_EQ(result->header("CONTENT-TYPE"), "application/json");
  const auto seen = nlohmann::json::parse(result->body);
  EXPECT_EQ(seen["method"], "POST");
  EXPECT_EQ(seen["target"], "/api/status/gps?x=1");
  EXPECT_EQ(seen["body"], R"({"a":1})");
  EXPECT_EQ(seen["headers"]["x-test"], "yes");
  // The Host field has to carry the port, as it is not the scheme's default one.
  EXPECT_EQ(seen["headers"]["host"], "127.0.0.1:" + std::to_string(peer().http_port()));
  EXPECT_EQ(seen["headers"]["authorization"], basic_authorization("admin", "pa:ss word"));
}

TEST(LanHttp, AcceptsSelfSignedCertificateOverHttps) {
  const auto result = send(get(peer().https("/anything")));
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_EQ(result->status, 200u);
  EXPECT_EQ(nlohmann::json::parse(result->body)["target"], "/anything");
}

TEST(LanHttp, CredentialsInTheAddressBecomeBasicAuth) {
  auto url = peer().http("/");
  url.replace(url.find("127.0.0.1"), 0, "user:secret@");
  const auto result = send(get(url));
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_EQ(nlohmann::json::parse(result->body)["headers"]["authorization"], basic_authorization("user", "secret"));
}

TEST(LanHttp, StatusesOtherThanSuccessAreAnswersNotErrors) {
  for (const unsigned status : {401u, 403u, 500u}) {
    const auto result = send(get(peer().https("/status/" + std::to_string(status))));
    // The result must hold a value even for a 401 or a 500: an error means that no complete answer
    // was read.
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->status, status);
    EXPECT_EQ(result->body, "status " + std::to_string(status));
  }
}

TEST(LanHttp, HeadReadsNoBody) {
  // For a HEAD the peer announces 500 bytes and sends none, so a client that waited for the body
  // would run into its time-out.
  const auto result = send(get(peer().http("/big/500"), "HEAD"));
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_EQ(result->status, 200u);
  EXPECT_EQ(result->body, "");
}

TEST(LanHttp, AnswerSizeIsCapped) {
  const auto small = limits(15s, 4096);
  // The limit itself still passes, for a body with a Content-Length as well as for a chunked one.
  for (const auto* path : {"/big/4096", "/chunked/4096"}) {
    const auto ok = send(get(peer().http(path)), small);
    ASSERT_TRUE(ok) << path << ": " << ok.error().text;
    EXPECT_EQ(ok->body.size(), 4096u);
  }
  // With a Content-Length the excess of one byte is known from the header. The chunked body
  // announces no size and comes in chunks of 1,000, so 4,000 bytes fit and the fifth chunk goes
  // past 4,096.
  for (const auto* path : {"/big/4097", "/chunked/5000"}) {
    const auto result = send(get(peer().http(path)), small);
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().kind, LanHttpFailure::other);
    EXPECT_EQ(result.error().text, "the answer is larger than 4096 bytes");
  }
}

// The three failure classes, and that none of their texts shows the address asked for.
TEST(LanHttp, FailuresAreClassifiedAndNeverShowTheAddress) {
  // Declared before the acceptors, which use it and must be gone before it is destroyed. All cases
  // below run on it in turn.
  asio::io_context io;
  // A listener that accepts connections (the kernel does) but never answers.
  asio::ip::tcp::acceptor silent(io, {asio::ip::make_address("127.0.0.1"), 0});
  const auto silent_port = silent.local_endpoint().port();
  // A port that was just closed: connecting is refused.
  std::uint16_t closed_port = 0;
  {
    asio::ip::tcp::acceptor closing(io, {asio::ip::make_address("127.0.0.1"), 0});
    closed_port = closing.local_endpoint().port();
  }
  // The path and query are marker words, so the checks below would find any part of the address
  // that slipped into an error text.
  const auto local = [](std::string_view scheme, std::uint16_t port) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/secret-path?token=hidden";
  };
  // Only the scheme changes and the port stays the plain one, so the client starts a TLS handshake
  // with a server that does not speak it.
  auto plain_as_tls = peer().http("/secret-path?token=hidden");
  plain_as_tls.replace(0, 4, "https");

  struct Case {
    std::string what, url;
    // What decides the kind is how far the request got: /stall connects and sends 7 of the 100
    // bytes it promised, so it counts as a time-out and not as unreachable.
    LanHttpFailure kind;
    std::string_view router_text;
  } cases[] = {
      {"silent listener", local("http", silent_port), LanHttpFailure::timed_out,
       "the router did not answer (timed out) — is the hub on the same network?"},
      {"silent TLS listener", local("https", silent_port), LanHttpFailure::timed_out,
       "the router did not answer (timed out) — is the hub on the same network?"},
      // 192.0.2.1 routes into the test namespace's loopback, where connection attempts vanish.
      {"connection attempt that never completes", "http://192.0.2.1:8443/secret-path?token=hidden",
       LanHttpFailure::timed_out, "the router did not answer (timed out) — is the hub on the same network?"},
      {"answer that stops halfway", peer().http("/stall"), LanHttpFailure::timed_out,
       "the router did not answer (timed out) — is the hub on the same network?"},
      {"closed port", local("http", closed_port), LanHttpFailure::unreachable,
       "the router could not be reached at that address"},
      {"TLS spoken to a plain HTTP server", plain_as_tls, LanHttpFailure::unreachable,
       "the router could not be reached at that address"},
      {"no host", "https:///secret-path?token=hidden", LanHttpFailure::unreachable,
       "the router could not be reached at that address"},
      {"unusable address", "ftp://127.0.0.1/secret-path?token=hidden", LanHttpFailure::other,
       "the request's address is not valid"},
  };
  // Short, because four of the cases use up the whole time-out.
  const auto client = make_lan_http_client(limits(300ms));
  ASSERT_TRUE(client);
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const auto result = send(io, *client, get(c.url));
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().kind, c.kind) << c.what << ": " << result.error().text;
    EXPECT_EQ(router_request_error(result.error()), c.router_text) << c.what;
    EXPECT_EQ(result.error().text.find("secret-path"), std::string::npos) << c.what;
    EXPECT_EQ(result.error().text.find("hidden"), std::string::npos) << c.what;
    EXPECT_EQ(result.error().text.find("127.0.0.1"), std::string::npos) << c.what;
    // Leaves room for a slow machine but stays far below the 30 s for which /stall sleeps, so
    // waiting for the peer to finish would be noticed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.what;
  }
}

// Name resolution is bounded by the same deadline: the test namespace's name server never answers.
TEST(LanHttp, DeadlineCoversNameResolution) {
  // The abandoned lookup ends on its own later; its run time is left to the process's end.
  static auto* io = new asio::io_context;
  const auto client = make_lan_http_client(limits(300ms));
  ASSERT_TRUE(client);
  const auto started = std::chrono::steady_clock::now();
  // Names under .invalid are reserved and never exist, so no real device can answer.
  const auto result = send(*io, *client, get("http://router.example.invalid/"));
  ASSERT_FALSE(result);
  // A lookup cut off by the deadline must come out as timed_out, although a lookup that fails by
  // itself counts as unreachable.
  EXPECT_EQ(result.error().kind, LanHttpFailure::timed_out) << result.error().text;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST(LanHttp, NamesResolveThroughTheSystem) {
  auto url = peer().http("/named");
  url.replace(url.find("127.0.0.1"), 9, "localhost");
  const auto result = send(get(url));
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_EQ(nlohmann::json::parse(result->body)["target"], "/named");
}

TEST(LanHttp, OtherFailuresKeepTheClientText) {
  EXPECT_EQ(router_request_error({LanHttpFailure::other, "reading the answer failed (end of stream)"}),
            "reading the answer failed (end of stream)");
  // An empty password still leaves the colon: the encoded text is "admin:".
  EXPECT_EQ(basic_authorization("admin", ""), "Basic YWRtaW46");
}

}  // namespace
}  // namespace hub
