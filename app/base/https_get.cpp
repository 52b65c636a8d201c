/*
 * Sends an HTTPS request, follows its redirects and returns either the whole answer in memory or a
 * sentence saying what failed. https_request_task checks the method and headers, then lets a Fetch
 * loop over the addresses, with a new connection for each hop and one deadline for them all.
 * https_request drives that task on a private io_context and blocks its caller; code already in a
 * coroutine awaits the task directly. A cancel sets a flag in HttpsCancel and posts a stop to the
 * fetch's executor, so the step under way fails and the flag then decides which sentence is
 * returned.
 */
#include "app/base/https_get.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <exception>

#include "app/base/app_identity.hpp"

namespace app {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace urls = boost::urls;
using Clock = std::chrono::steady_clock;
// Errors arrive as the first tuple element instead of being thrown, which lets each step word its
// own sentence.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

constexpr std::uint32_t header_limit = 65'536;

struct Target {
  std::string host;  // without brackets
  std::string port;
  std::uint16_t port_number = 443;
  std::string target;
  std::string host_field;
  bool host_is_name = true;
};

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Applied to the first address and to each redirect's, so a redirect cannot lead off https.
std::optional<Target> https_target(const urls::url_view& u) {
  if (u.scheme_id() != urls::scheme::https || !u.has_authority() || u.encoded_host().empty()) return std::nullopt;
  if (u.has_userinfo()) return std::nullopt;  // credentials in an address are never sent
  if (u.host_type() == urls::host_type::ipvfuture) return std::nullopt;
  Target t;
  t.host_is_name = u.host_type() == urls::host_type::name;
  t.host = u.host_address();
  t.port = u.has_port() && !u.port().empty() ? std::string(u.port()) : "443";
  if (u.has_port() && !u.port().empty()) {
    // port_number() gives 0 for a port that does not fit 16 bits: 70000 reads as 0 while its text
    // has other digits, and is refused here. A port written 0 passes.
    if (u.port_number() == 0 && t.port.find_first_not_of('0') != std::string::npos) return std::nullopt;
    t.port_number = u.port_number();
  }
  t.host_field = std::string(u.encoded_host_and_port());
  // The request line needs a path that starts with a slash: an empty target becomes / and ?q=1
  // becomes /?q=1.
  t.target = u.encoded_target().empty() ? "/" : std::string(u.encoded_target());
  if (t.target.front() != '/') t.target.insert(0, "/");
  return t;
}

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

const std::string cancelled_sentence = "Request cancelled";

// What a cancel reaches: the resolver or the connection of the step under way. Touched only on the
// fetch's own executor.
struct LiveIo {
  // At most one of the two is set at a time: resolve() clears the resolver before get() sets the
  // connection.
  asio::ip::tcp::resolver* resolver = nullptr;
  beast::tcp_stream* tcp = nullptr;
  void stop() {
    if (resolver) resolver->cancel();
    if (tcp) tcp->close();
  }
};

// Each step runs only if the one before left ec clear, so the sentence carries the first failure.
// The constructor reports its own failure by throwing, hence the catch.
std::expected<std::unique_ptr<asio::ssl::context>, std::string> verifying_context() {
  try {
    auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    boost::system::error_code ec;
    tls->set_default_verify_paths(ec);
    if (!ec) tls->set_verify_mode(asio::ssl::verify_peer, ec);
    if (!ec) SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
    if (ec) return std::unexpected(fmt::format("cannot set up TLS ({})", ec.message()));
    return tls;
  } catch (const boost::system::system_error& e) {
    return std::unexpected(fmt::format("cannot set up TLS ({})", e.code().message()));
  }
}

// Carries one request through all its hops. run() rewrites request_ as redirects demand, so an
// object serves a single run.
class Fetch {
 public:
  Fetch(asio::any_io_executor executor, const HttpsLimits& limits, HttpsRequest request,
        std::shared_ptr<HttpsCancel> cancel)
      : ex_(std::move(executor)),
        limits_(limits),
        deadline_(Clock::now() + limits.time_limit),
        request_(std::move(request)),
        cancel_(std::move(cancel)) {
    if (cancel_) {
      // The callback holds live_ by shared ownership and does not capture this, so a stop that
      // runs after the Fetch has gone still has a LiveIo to read. Posting moves the work from the
      // cancelling thread to the executor that uses the sockets.
      cancel_->on_cancel([ex = ex_, live = live_] { asio::post(ex, [live] { live->stop(); }); });
    }
  }

  asio::awaitable<std::expected<HttpsResponse, std::string>> run(std::string url) {
    for (int hop = 0;; ++hop) {
      if (cancelled()) co_return std::unexpected(cancelled_sentence);
      const auto parsed = urls::parse_uri(url);
      if (!parsed) co_return std::unexpected(std::string("the address is not a valid address"));
      const auto target = https_target(*parsed);
      if (!target) co_return std::unexpected(std::string("the address is not an https address"));

      auto answer = co_await get(*target);
      if (!answer) co_return answer;
      answer->url = url;
      if (!is_redirect(answer->status)) co_return answer;

      // max_redirects counts the redirects followed, not the requests: with 2, hops 0 and 1 may
      // redirect and a redirect from hop 2 fails, after three requests. With 0 the first redirect
      // is an error.
      if (hop >= limits_.max_redirects) co_return std::unexpected(std::string("too many redirects"));
      const auto location = answer->header("Location");
      if (!location) co_return std::unexpected(std::string("a redirect without a location"));
      const auto reference = urls::parse_uri_reference(*location);
      urls::url next;
      if (!reference || !urls::resolve(*parsed, *reference, next)) {
        co_return std::unexpected(std::string("a redirect to an address that is not valid"));
      }
      // A fragment is not part of what is sent; removing it also keeps it out of the url reported
      // with the answer.
      next.remove_fragment();
      const auto next_target = https_target(next);
      if (!next_target) co_return std::unexpected(std::string("a redirect to an address that is not https"));
      // Credentials were meant for the host that was asked: another host (or port) never sees them.
      if (next_target->host != target->host || next_target->port != target->port) {
        // The headers are erased from request_ itself, so a later redirect back to the first host
        // goes without them too.
        std::erase_if(request_.headers, [](const auto& header) {
          return ascii_iequal(header.first, "authorization") || ascii_iequal(header.first, "proxy-authorization") ||
                 ascii_iequal(header.first, "cookie");
        });
      }
      // parsed is a view into url's characters, so url may change only now, after resolve() has
      // read it.
      url = std::string(next.buffer());
      // A POST answered with 302 goes on as a GET without a body, while a PUT answered with 301 is
      // sent again unchanged. 307 and 308 keep method and body whatever the method; 303 drops the
      // body and turns all but HEAD into GET.
      if (answer->status == 303 || ((answer->status == 301 || answer->status == 302) && request_.method == "POST")) {
        if (request_.method != "HEAD") request_.method = "GET";
        request_.body.clear();
      }
    }
  }

 private:
  static std::string late(const Target& t) { return fmt::format("{} did not answer in time", t.host); }

  bool cancelled() const { return cancel_ && cancel_->cancelled(); }

  // The sentence for a failed step: a cancel's own, or the step's.
  std::string failed(std::string sentence) const { return cancelled() ? cancelled_sentence : std::move(sentence); }

  // The addresses to dial for the target: the caller's answer when it said where the request may
  // go, else the system resolver's.
  asio::awaitable<std::expected<std::vector<asio::ip::tcp::endpoint>, std::string>> addresses(const Target& t) {
    // A refusal from dial comes back as its error sentence, and get() then ends before a
    // connection is opened.
    if (request_.dial) {
      // A local, not a braced temporary inside the co_await (which g++ 12 destroys twice).
      const HttpsHost host{t.host, t.host_is_name, t.port_number};
      auto allowed = co_await request_.dial(host);
      if (cancelled()) co_return std::unexpected(cancelled_sentence);
      co_return allowed;
    }
    auto resolved = co_await resolve(t);
    if (!resolved) co_return std::unexpected(resolved.error());
    std::vector<asio::ip::tcp::endpoint> endpoints;
    for (const auto& entry : *resolved) endpoints.push_back(entry.endpoint());
    co_return endpoints;
  }

  asio::awaitable<std::expected<asio::ip::tcp::resolver::results_type, std::string>> resolve(const Target& t) {
    asio::ip::tcp::resolver resolver(ex_);
    live_->resolver = &resolver;
    // The resolver has no deadline of its own: a timer cancels it.
    asio::steady_timer timer(ex_, deadline_);
    bool timed_out = false;
    timer.async_wait([&](const boost::system::error_code& ec) {
      if (!ec) {
        timed_out = true;
        resolver.cancel();
      }
    });
    auto [ec, results] = co_await resolver.async_resolve(t.host, t.port, use_tuple);
    live_->resolver = nullptr;
    timer.cancel();
    // The order matters: a cancel and a timeout both end the lookup with an error in ec, so their
    // own sentences must be tried before the general one.
    if (cancelled()) co_return std::unexpected(cancelled_sentence);
    if (timed_out) co_return std::unexpected(late(t));
    if (ec) co_return std::unexpected(fmt::format("the name {} could not be resolved ({})", t.host, ec.message()));
    co_return results;
  }

  asio::awaitable<std::expected<HttpsResponse, std::string>> get(const Target& t) {
    // The deadline was fixed when the Fetch was made, so a late redirect ends here instead of
    // starting a new hop.
    if (Clock::now() >= deadline_) co_return std::unexpected(late(t));
    auto results = co_await addresses(t);
    if (!results) co_return std::unexpected(results.error());
    if (results->empty()) co_return std::unexpected(fmt::format("the name {} has no address", t.host));
    // Made once the name has resolved: without a network the fetch ends before OpenSSL starts and
    // reads the trusted authorities, which cost the process megabytes. The redirects share it.
    if (!tls_) {
      auto tls = verifying_context();
      if (!tls) co_return std::unexpected(tls.error());
      tls_ = std::move(*tls);
    }

    beast::ssl_stream<beast::tcp_stream> stream(ex_, *tls_);
    SSL* ssl = stream.native_handle();
    // Must precede the handshake. Peer verification alone would accept a trusted certificate
    // issued for some other host; this ties it to the host asked for. A name is also sent to the
    // server as SNI, which has no form for IP addresses.
    const bool checked =
        t.host_is_name ? SSL_set_tlsext_host_name(ssl, t.host.c_str()) == 1 && SSL_set1_host(ssl, t.host.c_str()) == 1
                       : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), t.host.c_str()) == 1;
    if (!checked) co_return std::unexpected(fmt::format("the secure connection to {} cannot check its host", t.host));

    auto& tcp = beast::get_lowest_layer(stream);
    // An absolute time, set once for connecting, handshake, sending and reading; when it passes,
    // the pending step ends with beast::error::timeout.
    tcp.expires_at(deadline_);
    // A cancel from now on closes this connection; it may have come just before.
    live_->tcp = &tcp;
    // Declared after stream, so it is destroyed first: on every return the pointer is cleared
    // before the connection it points to goes away.
    struct Forget {
      LiveIo& live;
      ~Forget() { live.tcp = nullptr; }
    } forget{*live_};
    // A stop that ran while neither pointer was set closed nothing, so the flag is read again. A
    // cancel after this check posts a stop that finds the connection.
    if (cancelled()) co_return std::unexpected(cancelled_sentence);
    if (auto [ec, endpoint] = co_await tcp.async_connect(*results, use_tuple); ec) {
      if (ec == beast::error::timeout) co_return std::unexpected(failed(late(t)));
      co_return std::unexpected(failed(fmt::format("could not connect to {}:{} ({})", t.host, t.port, ec.message())));
    }
    if (auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::client, use_tuple); ec) {
      if (ec == beast::error::timeout) co_return std::unexpected(failed(late(t)));
      co_return std::unexpected(
          failed(fmt::format("the secure connection to {} could not be set up ({})", t.host, ec.message())));
    }

    http::request<http::string_body> request;
    request.method_string(request_.method);
    request.target(t.target);
    request.version(11);
    request.set(http::field::user_agent, fmt::format("{}/{}", app_product_name, app_version));
    request.set(http::field::accept, "*/*");
    // set() replaces a field of the same name, so a caller's User-Agent or Accept wins over the
    // defaults above, and of two headers with one name the last is sent. The skipped ones describe
    // the connection and body framing, which are settled here.
    for (const auto& [name, value] : request_.headers) {
      if (ascii_iequal(name, "host") || ascii_iequal(name, "content-length") || ascii_iequal(name, "connection") ||
          ascii_iequal(name, "transfer-encoding")) {
        continue;
      }
      request.set(name, value);
    }
    request.set(http::field::host, t.host_field);
    request.set(http::field::connection, "close");
    // prepare_payload() derives the Content-Length from the body. An empty POST thus says
    // Content-Length: 0, while a GET without a body carries no length.
    if (!request_.body.empty() || (request_.method != "GET" && request_.method != "HEAD")) {
      request.body() = request_.body;
      request.prepare_payload();
    }
    if (auto [ec, n] = co_await http::async_write(stream, request, use_tuple); ec) {
      if (ec == beast::error::timeout) co_return std::unexpected(failed(late(t)));
      co_return std::unexpected(failed(fmt::format("sending the request to {} failed ({})", t.host, ec.message())));
    }

    const auto too_large = fmt::format("the answer is larger than {} bytes", limits_.max_bytes);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.header_limit(header_limit);
    parser.body_limit(limits_.max_bytes);
    // The header first: an answer that declares more than the cap is refused before its body.
    if (auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, use_tuple); ec) {
      if (ec == beast::error::timeout) co_return std::unexpected(failed(late(t)));
      // The parser can compare a declared length with its body limit as it finishes the header, so
      // this error may come before any body is read.
      if (ec == http::error::body_limit) co_return std::unexpected(failed(too_large));
      co_return std::unexpected(failed(fmt::format("reading the answer from {} failed ({})", t.host, ec.message())));
    }
    // With a cap of 1000, a declared 1000 passes and 1001 is refused.
    if (const auto declared = parser.content_length(); declared && *declared > limits_.max_bytes) {
      co_return std::unexpected(failed(too_large));
    }
    if (auto [ec, n] = co_await http::async_read(stream, buffer, parser, use_tuple); ec) {
      if (ec == beast::error::timeout) co_return std::unexpected(failed(late(t)));
      // Reached by a body that declared no length, such as a chunked one: the parser counts it as
      // it arrives and stops at the cap.
      if (ec == http::error::body_limit) co_return std::unexpected(failed(too_large));
      co_return std::unexpected(failed(fmt::format("reading the answer from {} failed ({})", t.host, ec.message())));
    }
    auto message = parser.release();
    HttpsResponse response;
    response.status = message.result_int();
    // Repeated fields stay separate entries in the order received, so several Set-Cookie lines all
    // survive.
    for (const auto& field : message) response.headers.emplace_back(field.name_string(), field.value());
    response.body = std::move(message.body());
    co_return response;
  }

  asio::any_io_executor ex_;
  std::unique_ptr<asio::ssl::context> tls_;
  // A reference: the limits must outlive the Fetch. https_request_task keeps them in its coroutine
  // frame, as its own parameter.
  const HttpsLimits& limits_;
  Clock::time_point deadline_;
  HttpsRequest request_;
  std::shared_ptr<HttpsCancel> cancel_;
  std::shared_ptr<LiveIo> live_ = std::make_shared<LiveIo>();
};

// A method is a token; a header's name a token and its value free of line breaks and NUL.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    // Refuses control characters, the space, DEL, bytes above ASCII and the separators: X-Trace
    // passes, X Trace fails at its space.
    if (c <= 32 || c >= 127 ||
        std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool is_field_value(std::string_view s) {
  for (unsigned char c : s) {
    // A line break would end the field early and turn the rest of the value into another header
    // line.
    if (c == '\r' || c == '\n' || c == 0) return false;
  }
  return true;
}

}  // namespace

// Gives the first match, ignoring ASCII case. The view points into this response and lasts no
// longer than its headers do.
std::optional<std::string_view> HttpsResponse::header(std::string_view name) const {
  for (const auto& [n, value] : headers) {
    if (ascii_iequal(n, name)) return std::string_view(value);
  }
  return std::nullopt;
}

void HttpsCancel::cancel() {
  std::function<void()> stop;
  {
    const std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    // Taken out under the lock but run after it is released, so the callback may call cancelled()
    // without deadlocking on the mutex. The early return above makes a second cancel do nothing.
    stop = std::move(stop_);
  }
  if (stop) stop();
}

bool HttpsCancel::cancelled() const {
  const std::lock_guard lock(mutex_);
  return cancelled_;
}

void HttpsCancel::on_cancel(std::function<void()> stop) {
  {
    const std::lock_guard lock(mutex_);
    // Testing the flag and storing the callback under one lock leaves no gap for a cancel to slip
    // through: either cancel() finds the callback, or it is run below, on the registering thread.
    if (!cancelled_) {
      stop_ = std::move(stop);
      return;
    }
  }
  stop();
}

std::expected<HttpsResponse, std::string> https_get(std::string_view url, const HttpsLimits& limits) {
  return https_request(url, HttpsRequest{}, limits);
}

asio::awaitable<std::expected<HttpsResponse, std::string>> https_request_task(std::string url, HttpsRequest request,
                                                                              HttpsLimits limits,
                                                                              std::shared_ptr<HttpsCancel> cancel) {
  // Checked before the Fetch exists, so a malformed request ends without any network use.
  if (!is_token(request.method)) co_return std::unexpected(fmt::format("{} is not an HTTP method", request.method));
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name) || !is_field_value(value))
      co_return std::unexpected(fmt::format("{} is not a valid header", name));
  }
  Fetch fetch(co_await asio::this_coro::executor, limits, std::move(request), std::move(cancel));
  co_return co_await fetch.run(std::move(url));
}

std::expected<HttpsResponse, std::string> https_request(std::string_view url, const HttpsRequest& request,
                                                        const HttpsLimits& limits) {
  asio::io_context io(1);
  // Stands only if run() returns without the completion handler having been called.
  std::expected<HttpsResponse, std::string> outcome = std::unexpected(std::string("the download did not run"));
  asio::co_spawn(io, https_request_task(std::string(url), request, limits),
                 [&](std::exception_ptr e, std::expected<HttpsResponse, std::string> r) {
                   // An exception from the task becomes a sentence here; it is not rethrown out of
                   // io.run().
                   if (e) {
                     outcome = std::unexpected(std::string("the download failed unexpectedly"));
                   } else {
                     outcome = std::move(r);
                   }
                 });
  // Blocks the calling thread until the task is done; the handler's references to the locals stay
  // valid for that long.
  io.run();
  return outcome;
}

}  // namespace app
