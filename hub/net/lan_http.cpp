/*
 * Sends one HTTP or HTTPS request on a connection of its own and turns the outcome into an answer
 * or a classified error. send() fixes the deadline first, then parses the address, builds the
 * message and connects; with TLS it also does the handshake and compares the device's key. Only
 * then does exchange(), shared by both kinds of stream, write the request and read the answer.
 * That order must stay, since the message can carry credentials that a device with the wrong key
 * must not receive. Copies of a client share one TLS context.
 */
#include "hub/net/lan_http.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

#include "hub/core/tcp_connect.hpp"
#include "hub/core/text.hpp"
#include "hub/core/use_tuple.hpp"
#include "hub/net/http_request.hpp"

namespace hub {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace urls = boost::urls;

namespace {

// Bounds the header block on its own, because the body limit does not count it.
constexpr std::uint32_t header_limit = 65'536;

// Plain and TLS HTTP; a device's address may leave the host empty.
constexpr boost::urls::scheme lan_schemes[] = {boost::urls::scheme::http, boost::urls::scheme::https};

// An address without a host passes here so that send() can report it as unreachable instead of not
// valid.
std::optional<UrlTarget> parse_target(std::string_view url) {
  return parse_url_target(url, {lan_schemes, false});
}

LanHttpError failed(LanHttpFailure kind, std::string text) {
  return LanHttpError{kind, std::move(text), {}};
}

LanHttpError timed_out() {
  return failed(LanHttpFailure::timed_out, "the request timed out");
}

// An expired stream deadline arrives as Beast's timeout error and has to become timed_out whatever
// step it cut short. Other errors name the step in `doing`, as in "reading the answer failed (end
// of stream)".
LanHttpError io_failure(const boost::system::error_code& ec, std::string_view doing) {
  if (ec == beast::error::timeout) return timed_out();
  return failed(LanHttpFailure::other, fmt::format("{} failed ({})", doing, ec.message()));
}

http::request<http::string_body> build_message(const LanHttpRequest& request, const UrlTarget& target) {
  auto msg = start_client_request(request.method, target);
  if (const auto& auth = request.basic_auth ? request.basic_auth : target.userinfo) {
    msg.set(http::field::authorization, basic_authorization(auth->username, auth->password));
  }
  // set() replaces a field of the same name, so a caller's header overrides one already in the
  // message, Authorization included, and of two caller headers with one name only the later is
  // sent.
  for (const auto& h : request.headers) msg.set(h.name, h.value);
  put_client_body(msg, request.body);
  return msg;
}

// Sets no time limit itself: the caller must have put the deadline on the stream's TCP layer. The
// stream and message are held by reference and must live until the awaitable has finished.
template <class Stream>
asio::awaitable<std::expected<LanHttpResponse, LanHttpError>> exchange(Stream& stream,
                                                                       http::request<http::string_body>& msg,
                                                                       std::size_t max_answer_bytes) {
  if (auto [ec, n] = co_await http::async_write(stream, msg, use_tuple); ec) {
    co_return std::unexpected(io_failure(ec, "sending the request"));
  }
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.header_limit(header_limit);
  parser.body_limit(max_answer_bytes);
  // The answer to a HEAD may announce a Content-Length without sending a body; without this the
  // parser would wait for those bytes until the deadline.
  if (msg.method() == http::verb::head) parser.skip(true);
  if (auto [ec, n] = co_await http::async_read(stream, buffer, parser, use_tuple); ec) {
    // The two size limits are picked out before the general case so that the text names the cap
    // that was passed. A body of exactly max_answer_bytes is still accepted.
    if (ec == http::error::body_limit) {
      co_return std::unexpected(
          failed(LanHttpFailure::other, fmt::format("the answer is larger than {} bytes", max_answer_bytes)));
    }
    if (ec == http::error::header_limit) {
      co_return std::unexpected(
          failed(LanHttpFailure::other, fmt::format("the answer's header is larger than {} bytes", header_limit)));
    }
    co_return std::unexpected(io_failure(ec, "reading the answer"));
  }
  auto message = parser.release();
  LanHttpResponse response;
  response.status = message.result_int();
  // Repeated fields stay separate entries in the order received, which header_values() relies on.
  for (const auto& field : message) response.headers.push_back({std::string(field.name_string()), field.value()});
  response.body = std::move(message.body());
  co_return response;
}

// The lower-case hex SHA-256 of the DER form of the peer certificate's public key; none when the
// peer sent no certificate.
std::optional<std::string> peer_public_key_sha256(SSL* ssl) {
  // This call adds a reference to the certificate, which X509_free below gives back.
  X509* cert = SSL_get1_peer_certificate(ssl);
  if (cert == nullptr) return std::nullopt;
  unsigned char* der = nullptr;
  // With `der` null, OpenSSL allocates the output buffer itself. It is a separate copy, so the
  // certificate can be freed before hashing, and it has to be released with OPENSSL_free.
  const int len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
  X509_free(cert);
  if (len <= 0) return std::nullopt;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der, static_cast<std::size_t>(len), digest);
  OPENSSL_free(der);
  constexpr char hex[] = "0123456789abcdef";
  std::string out;
  // High half of the byte first: 0xA3 becomes "a3", and 32 bytes give 64 characters. The letter
  // case matters, as send() compares this text with the pinned key as it stands.
  for (const unsigned char b : digest) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 0x0F]);
  }
  return out;
}

}  // namespace

// The view points into this response and is valid only while the response lives and its headers
// stay unchanged. The same holds for the views from header_values().
std::optional<std::string_view> LanHttpResponse::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (ascii_iequal(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

std::vector<std::string_view> LanHttpResponse::header_values(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const auto& h : headers) {
    if (ascii_iequal(h.name, name)) values.emplace_back(h.value);
  }
  return values;
}

// The request is taken by value so that the coroutine owns it while suspended. The client itself
// is reached through `this` and must outlive the awaitable.
asio::awaitable<std::expected<LanHttpResponse, LanHttpError>> LanHttpClient::send(LanHttpRequest request) const {
  // A request can shorten the client's time-out but not extend it: with a client limit of 15 s, 5
  // s gives 5 s and 60 s gives 15 s. It is one point in time, so what one step uses up is missing
  // for the next.
  const auto deadline =
      std::chrono::steady_clock::now() + std::min(options_.timeout, request.timeout.value_or(options_.timeout));
  const auto target = parse_target(request.url);
  if (!target) co_return std::unexpected(failed(LanHttpFailure::other, "the request's address is not valid"));
  if (target->host.empty()) {
    co_return std::unexpected(failed(LanHttpFailure::unreachable, "the request's address names no host"));
  }
  auto msg = build_message(request, *target);

  auto socket = co_await connect_tcp_before(target->host, target->port, deadline);
  if (!socket) {
    const auto& e = socket.error();
    // Checked before the choice of text below, so running out of time while resolving the name is
    // a time-out and not an unreachable device.
    if (e.timed_out) co_return std::unexpected(timed_out());
    co_return std::unexpected(failed(LanHttpFailure::unreachable,
                                     e.resolving
                                         ? fmt::format("the device's name could not be resolved ({})", e.ec.message())
                                         : fmt::format("could not connect ({})", e.ec.message())));
  }

  if (!target->tls) {
    beast::tcp_stream stream(std::move(*socket));
    stream.expires_at(deadline);
    auto answer = co_await exchange(stream, msg, options_.max_answer_bytes);
    co_return answer;
  }

  beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(*socket)), *tls_);
  // Name the device for servers that pick their certificate by name; addresses are not named.
  if (target->host_is_name) SSL_set_tlsext_host_name(stream.native_handle(), target->host.c_str());
  // The timer belongs to the TCP stream under the TLS layer. It is set before the handshake so
  // that a device that accepts the connection and then stays silent cannot hold the request.
  beast::get_lowest_layer(stream).expires_at(deadline);
  if (auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::client, use_tuple); ec) {
    if (ec == beast::error::timeout) co_return std::unexpected(timed_out());
    co_return std::unexpected(failed(LanHttpFailure::unreachable,
                                     fmt::format("the secure connection could not be set up ({})", ec.message())));
  }
  const auto presented = peer_public_key_sha256(stream.native_handle());
  // Without a pin any key passes. With one, a peer that sent no certificate fails too, because an
  // empty optional never equals a set one; the error's peer_spki is then empty.
  if (request.pinned_spki && presented != request.pinned_spki) {
    auto error = failed(LanHttpFailure::certificate_changed, "the device's certificate is not the trusted one");
    error.peer_spki = presented.value_or("");
    co_return std::unexpected(std::move(error));
  }
  // No TLS close-notify: devices often never answer it, and the connection is not reused.
  auto answer = co_await exchange(stream, msg, options_.max_answer_bytes);
  // Lets the caller keep the key and hand it back as pinned_spki in a later request.
  if (answer) answer->peer_spki = presented;
  co_return answer;
}

// The context's constructor reports failure by throwing and set_verify_mode through `ec`; both end
// as an error text, so the caller has one path to handle.
std::expected<LanHttpClient, std::string> make_lan_http_client(LanHttpOptions options) {
  boost::system::error_code ec;
  std::shared_ptr<asio::ssl::context> tls;
  try {
    tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  } catch (const boost::system::system_error& e) {
    return std::unexpected(fmt::format("cannot set up TLS for LAN devices ({})", e.code().message()));
  }
  // LAN devices present self-signed certificates: they are accepted unchecked.
  tls->set_verify_mode(asio::ssl::verify_none, ec);
  if (ec) return std::unexpected(fmt::format("cannot set up TLS for LAN devices ({})", ec.message()));
  return LanHttpClient(options, std::move(tls));
}

std::string basic_authorization(std::string_view username, std::string_view password) {
  const std::string plain = fmt::format("{}:{}", username, password);
  // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
  // terminating zero, hence the + 1. "admin:" has 6 bytes: 4 * ((6 + 2) / 3) = 8, a buffer of 9.
  // The returned count leaves the zero out, so resize() drops it.
  std::string encoded(4 * ((plain.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  encoded.resize(static_cast<std::size_t>(n));
  return "Basic " + encoded;
}

std::string router_request_error(const LanHttpError& error) {
  // There is no default branch, so a compiler that warns about unhandled enum values points here
  // when a failure kind is added.
  switch (error.kind) {
    case LanHttpFailure::certificate_changed:
      return "the router's certificate has changed; enter its password again to trust the new one";
    case LanHttpFailure::timed_out:
      return "the router did not answer (timed out) — is the hub on the same network?";
    case LanHttpFailure::unreachable:
      return "the router could not be reached at that address";
    case LanHttpFailure::other:
      break;
  }
  return error.text;
}

}  // namespace hub
