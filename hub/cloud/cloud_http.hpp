#pragma once

// The HTTP client for calls to the cloud, and the TLS set-up the relay websocket shares with it.
//
// Unlike the LAN client, the cloud's certificate is verified against the system's trusted
// authorities and must name the host asked for (SNI is sent); there is no way to turn that off.
// A cleartext "http" address is served too, for builds whose cloud base names one (test builds).
// Every request has one deadline across every step and a cap on the answer. No error text ever
// carries the request's address: it holds the hub's token.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "hub/net/url_target.hpp"

struct ssl_st;

namespace boost::asio::ssl {
class context;
}

namespace hub {

struct CloudHttpRequest {
  std::string method = "GET";
  std::string url;  // "https://host[:port]/path?query" (or "http://…")
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent with a Content-Length when not empty, or when the method is POST or PUT
};

struct CloudHttpResponse {
  unsigned status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string_view> header(std::string_view name) const;
};

inline constexpr std::chrono::milliseconds cloud_http_timeout{20'000};
inline constexpr std::size_t cloud_answer_cap = 4'194'304;

class CloudHttpClient {
 public:
  // A client that is not set up: every request fails. The hub builds real ones with
  // make_cloud_http_client.
  CloudHttpClient() = default;

  std::chrono::milliseconds timeout() const { return timeout_; }
  // The verifying TLS context, made by the first call of a client whose set-up was deferred (any
  // thread may make it; all share the one made). Null when the client is not set up or the TLS
  // library cannot make one.
  std::shared_ptr<boost::asio::ssl::context> tls() const;
  // Makes a deferred TLS context now: the error make_cloud_http_client would have given, if any.
  std::expected<void, std::string> set_up_tls() const;

  // One request on a connection of its own; the error is a sentence without the address. Safe to
  // use from several tasks at once.
  boost::asio::awaitable<std::expected<CloudHttpResponse, std::string>> send(CloudHttpRequest request) const;

 private:
  struct Tls;
  friend std::expected<CloudHttpClient, std::string> make_cloud_http_client(std::chrono::milliseconds, std::size_t);
  friend CloudHttpClient make_deferred_cloud_http_client(std::chrono::milliseconds, std::size_t);
  CloudHttpClient(std::chrono::milliseconds timeout, std::size_t cap, std::shared_ptr<Tls> tls)
      : timeout_(timeout), cap_(cap), tls_(std::move(tls)) {}

  std::chrono::milliseconds timeout_ = cloud_http_timeout;
  std::size_t cap_ = cloud_answer_cap;
  std::shared_ptr<Tls> tls_;
};

// Fails only when the TLS library cannot set up a verifying client context.
std::expected<CloudHttpClient, std::string> make_cloud_http_client(
    std::chrono::milliseconds timeout = cloud_http_timeout, std::size_t max_answer_bytes = cloud_answer_cap);

// The same client with its TLS context made at its first request, or by set_up_tls: the TLS
// library's first set-up takes milliseconds that a start need not wait for.
CloudHttpClient make_deferred_cloud_http_client(std::chrono::milliseconds timeout = cloud_http_timeout,
                                                std::size_t max_answer_bytes = cloud_answer_cap);

// A client context that verifies peers against the system's trusted authorities.
std::expected<std::shared_ptr<boost::asio::ssl::context>, std::string> make_cloud_tls_context();

// Gives the connection the system's trusted authorities, sends the host as SNI (names only) and
// makes the handshake check that the certificate names it (a name or an address). False when the
// TLS library refuses any of it.
bool expect_cloud_peer(ssl_st* connection, const std::string& host, bool host_is_name);

// Where a cloud address points, as far as connecting needs.
using CloudTarget = UrlTarget;

// An "http(s)" or "ws(s)" address with a host, or none.
std::optional<CloudTarget> parse_cloud_target(std::string_view url);

// Success for 2xx; else "REFUSED by the cloud: HTTP {status} (device {device_id})".
std::expected<void, std::string> cloud_status_ok(std::uint16_t status, std::string_view device_id);

}  // namespace hub
