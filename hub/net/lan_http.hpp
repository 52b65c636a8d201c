#pragma once

// The hub's one HTTP client for devices on the vessel's LAN (routers, valve gateways, sensors).
//
// LAN devices present self-signed certificates, so certificates are accepted without checking.
// Every request has one deadline across name resolution, connection, secure handshake, sending and
// reading, and a cap on the size of the answer. Failures are told apart as a time-out, a
// connection that could not be made, and anything else; no error text ever carries the request's
// URL, which may hold credentials or a query. No redirect is ever followed: a 3xx is an answer.
//
// A caller that has seen a device's certificate before can pin it: the SHA-256 of the
// certificate's public key (SPKI) is then compared right after the secure handshake, and a
// different key ends the request before a single byte of it (credentials included) is sent.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "hub/net/url_target.hpp"

namespace boost::asio::ssl {
class context;
}

namespace hub {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct LanHttpRequest {
  std::string method = "GET";
  // "http://host[:port]/path?query" or "https://…". A user name and password in the address are
  // sent as HTTP Basic authorization when `basic_auth` is not given.
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<BasicAuth> basic_auth;
  std::string body;  // sent with a Content-Length when not empty, or when the method is POST or PUT
  // HTTPS only: the lower-case hex SHA-256 of the public key the device must present.
  std::optional<std::string> pinned_spki;
  // A deadline of this request's own, when shorter than the client's.
  std::optional<std::chrono::milliseconds> timeout;
};

struct LanHttpResponse {
  unsigned status = 0;
  std::vector<HttpHeader> headers;
  std::string body;

  // HTTPS only: the lower-case hex SHA-256 of the public key the device presented.
  std::optional<std::string> peer_spki;

  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string_view> header(std::string_view name) const;
  // Every header of that name, in the order received.
  std::vector<std::string_view> header_values(std::string_view name) const;
};

enum class LanHttpFailure {
  timed_out,            // the whole-request deadline passed
  unreachable,          // no connection: name resolution, refusal, unreachable network, failed secure handshake
  other,                // the request could not be sent or the answer not read
  certificate_changed,  // the device presented another key than the pinned one; nothing was sent
};

struct LanHttpError {
  LanHttpError(LanHttpFailure k = LanHttpFailure::other, std::string t = {}, std::string spki = {})
      : kind(k), text(std::move(t)), peer_spki(std::move(spki)) {}

  LanHttpFailure kind = LanHttpFailure::other;
  std::string text;       // the client's own description, without the URL
  std::string peer_spki;  // certificate_changed: the key the device presented (empty when none)
};

struct LanHttpOptions {
  std::chrono::milliseconds timeout{15'000};  // whole request
  std::size_t max_answer_bytes = 4'194'304;   // body; the header block is capped at 64 KiB
};

class LanHttpClient {
 public:
  LanHttpClient(const LanHttpClient&) = default;
  LanHttpClient& operator=(const LanHttpClient&) = default;

  const LanHttpOptions& options() const { return options_; }

  // One request on a connection of its own. Safe to use from several tasks at once.
  boost::asio::awaitable<std::expected<LanHttpResponse, LanHttpError>> send(LanHttpRequest request) const;

 private:
  friend std::expected<LanHttpClient, std::string> make_lan_http_client(LanHttpOptions options);
  LanHttpClient(LanHttpOptions options, std::shared_ptr<boost::asio::ssl::context> tls)
      : options_(options), tls_(std::move(tls)) {}

  LanHttpOptions options_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
};

// Fails only when the TLS library cannot set up a client context.
std::expected<LanHttpClient, std::string> make_lan_http_client(LanHttpOptions options = {});

// "Basic <base64 of username:password>".
std::string basic_authorization(std::string_view username, std::string_view password);

// The sentence a member sees for a router request that failed before any answer arrived.
std::string router_request_error(const LanHttpError& error);

}  // namespace hub
