#pragma once

// The app's one HTTPS client, for downloads it trusts only from their signature or checksum
// (hub releases, the app's own updates, router OS images). GET only, over HTTPS only: the peer's
// certificate is verified against the system's trusted authorities (SSL_CERT_FILE and
// SSL_CERT_DIR name others, as for every OpenSSL client) and must name the host asked for;
// redirects are followed only to https addresses, and one to another host or port loses the
// caller's credentials (Authorization, Proxy-Authorization, Cookie), as in browsers; the answer's
// body has a cap and the whole fetch, redirects included, a time limit. Nothing can turn a check
// off.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

struct HttpsLimits {
  std::size_t max_bytes = 0;             // of the answer's body
  std::chrono::milliseconds time_limit;  // for the whole fetch
  int max_redirects = 10;
};

struct HttpsResponse {
  unsigned status = 0;
  std::string url;  // the address that gave this answer, after every redirect
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string_view> header(std::string_view name) const;
};

// The host of an address the request visits: a name, or an IP address without brackets.
struct HttpsHost {
  std::string host;
  bool is_name = true;
  std::uint16_t port = 443;
};

// Where a request may connect: asked once for each address it visits (each redirect's too), it
// answers the addresses to dial, or the sentence that refuses the host. Only those addresses are
// dialled, while the host still names the server for SNI, its certificate and Host.
using HttpsDial =
    std::function<boost::asio::awaitable<std::expected<std::vector<boost::asio::ip::tcp::endpoint>, std::string>>(
        const HttpsHost&)>;

// A request other than a plain GET: its method, the caller's headers (Host, Content-Length and
// Connection are the client's own) and its body; and where it may connect (without a `dial`, to
// whatever the system's resolver answers).
struct HttpsRequest {
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  HttpsDial dial = {};
};

// Ends a request that is under way, from any thread: its connection closes at once and the
// request fails with "Request cancelled"; one cancelled before it starts never connects.
class HttpsCancel {
 public:
  void cancel();
  bool cancelled() const;
  // The client's own: what ends its I/O, run once on cancel (at once when already cancelled).
  void on_cancel(std::function<void()> stop);

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::function<void()> stop_;
};

// The same request as a task of the caller's executor, which holds no thread while it waits; the
// executor must run the task's steps one at a time (a strand, or a context with one thread).
boost::asio::awaitable<std::expected<HttpsResponse, std::string>> https_request_task(
    std::string url, HttpsRequest request, HttpsLimits limits, std::shared_ptr<HttpsCancel> cancel = nullptr);

// `request` to `url`, with the same checks and limits as https_get. A 303 redirect, and a 301 or
// 302 one of a POST, go on as a GET without the body, as browsers do; 307 and 308 keep both. An
// unknown method or a header that is not a valid header is refused before anything is sent.
std::expected<HttpsResponse, std::string> https_request(std::string_view url, const HttpsRequest& request,
                                                        const HttpsLimits& limits);

// GET `url`, following 301, 302, 303, 307 and 308; the last answer, whatever its status. The error
// is one sentence saying which step failed (it names the host, never the whole address). Blocks
// the calling thread: call it from a worker, never from the window's thread.
std::expected<HttpsResponse, std::string> https_get(std::string_view url, const HttpsLimits& limits);

}  // namespace app
