/*
 * Fetches an image over HTTPS into a string, returning either the checked bytes or a sentence for
 * the user. The public coroutine puts the work on a strand of its own; there a loop turns the
 * current address into a Target, has request_head connect and read the answer's head, and then
 * either follows a redirect or reads the body. A single deadline, fixed at the start, is handed to
 * each hop. The body is held to the expected size while it arrives, and its digest is compared
 * after the last byte.
 */
#include "app/router_ssh/router_os_download.hpp"

#include <openssl/ssl.h>

#include <utility>

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "app/router_ssh/sw_os_flash.hpp"
#include "common/sha256.hpp"

namespace app::router_ssh {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace urls = boost::urls;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
// Errors come back as the first tuple element instead of being thrown, so each step can turn its
// own into a sentence.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Hops are counted from 0, so five redirects are followed in up to six requests, and a sixth
// redirect ends the download.
constexpr int max_redirects = 5;

struct Target {
  std::string host;         // a name, or an address without brackets
  std::string port;         // 443 unless the address names one
  std::string host_header;  // as the address writes it
  std::string target;       // the path and query
};

// Splits an address into what the connection and the request need. For [::1]:8443/a?b under https
// that is host ::1, port 8443, host_header [::1]:8443 and target /a?b; a fragment is dropped.
std::expected<Target, std::string> https_target(const urls::url_view& url) {
  if (url.scheme_id() != urls::scheme::https) {
    return std::unexpected(fmt::format("{} is not an https address", std::string_view(url.buffer())));
  }
  Target target;
  switch (url.host_type()) {
    case urls::host_type::ipv4:
      target.host = url.host_ipv4_address().to_string();
      break;
    case urls::host_type::ipv6:
      target.host = url.host_ipv6_address().to_string();
      break;
    case urls::host_type::name:
      target.host = url.host_name();
      break;
    default:
      target.host.clear();
  }
  if (target.host.empty()) {
    return std::unexpected(fmt::format("{} names no host", std::string_view(url.buffer())));
  }
  target.port = url.has_port() ? std::string(url.port()) : "443";
  target.host_header = url.encoded_host_and_port();
  target.target = url.encoded_path().empty() ? "/" : std::string(url.encoded_path());
  if (url.has_query()) target.target += "?" + std::string(url.encoded_query());
  return target;
}

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request: the answer's head in `parser`, on `stream`, or the client's text.
asio::awaitable<std::expected<void, std::string>> request_head(beast::ssl_stream<beast::tcp_stream>& stream,
                                                               beast::flat_buffer& buffer,
                                                               http::response_parser<http::buffer_body>& parser,
                                                               const Target& target, Clock::time_point deadline) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  asio::steady_timer limit(executor, deadline);
  // The stream's time-out does not cover the name lookup, so the lookup races a timer; whichever
  // finishes first cancels the other. A failed lookup counts as finishing, so it arrives as index
  // 0 with its error set.
  auto resolving = resolver.async_resolve(target.host, target.port, use_tuple);
  auto waiting = limit.async_wait(use_tuple);
  auto resolved = co_await (std::move(resolving) || std::move(waiting));
  if (resolved.index() == 1) co_return std::unexpected(std::string("the time limit ran out"));
  auto [resolve_error, endpoints] = std::get<0>(std::move(resolved));
  if (resolve_error) co_return std::unexpected(resolve_error.message());

  // Set once as a point in time, this bounds the connect, the handshake, the request and each
  // later body read on the stream.
  beast::get_lowest_layer(stream).expires_at(deadline);
  if (auto [ec, endpoint] = co_await beast::get_lowest_layer(stream).async_connect(endpoints, use_tuple); ec) {
    co_return std::unexpected(ec.message());
  }
  boost::system::error_code not_address;
  asio::ip::make_address(target.host, not_address);
  const bool is_address = !not_address;
  // Names go out for the server to pick its certificate; addresses are not sent.
  if (!is_address && !SSL_set_tlsext_host_name(stream.native_handle(), target.host.c_str())) {
    co_return std::unexpected(std::string("the server name could not be set"));
  }
  // The chain check alone would accept a valid certificate issued for another host. This ties it
  // to the host, name or address, and must be in place before the handshake.
  stream.set_verify_callback(asio::ssl::host_name_verification(target.host));
  if (auto [handshake_error] = co_await stream.async_handshake(asio::ssl::stream_base::client, use_tuple);
      handshake_error) {
    co_return std::unexpected(handshake_error.message());
  }
  http::request<http::empty_body> request{http::verb::get, target.target, 11};
  request.set(http::field::host, target.host_header);
  if (auto [write_error, n] = co_await http::async_write(stream, request, use_tuple); write_error) {
    co_return std::unexpected(write_error.message());
  }
  parser.body_limit(boost::none);  // the size is held to the expected one piece by piece
  // This read may take in the first bytes of the body too; they stay in buffer, so the caller must
  // go on with the same buffer and parser.
  if (auto [read_error, n] = co_await http::async_read_header(stream, buffer, parser, use_tuple); read_error) {
    co_return std::unexpected(read_error.message());
  }
  co_return std::expected<void, std::string>();
}

// The download itself, on the strand it was started on: the stream's time-out closes the socket
// from a handler of that same strand, never while a read completes on another thread.
asio::awaitable<std::expected<std::string, std::string>> download_on_strand(std::string url, std::uint64_t size,
                                                                            std::string sha256,
                                                                            std::chrono::milliseconds time_limit) {
  auto executor = co_await asio::this_coro::executor;
  const auto deadline = Clock::now() + time_limit;
  asio::ssl::context context(asio::ssl::context::tls_client);
  boost::system::error_code context_error;
  // The system's trusted roots (SSL_CERT_FILE and SSL_CERT_DIR name others).
  context.set_default_verify_paths(context_error);
  // OpenSSL clients go on with an unverified certificate unless told otherwise, so without this
  // the trusted roots would have no effect.
  if (!context_error) context.set_verify_mode(asio::ssl::verify_peer, context_error);
  if (context_error) co_return std::unexpected("Could not start the download: " + context_error.message());

  urls::url current;
  if (auto parsed = urls::parse_uri(url); parsed) {
    current = *parsed;
  } else {
    co_return std::unexpected(fmt::format("Could not download Saltwhistler OS: {} cannot be read as an address", url));
  }
  // A parser serves one message and each address may be another host, so stream, buffer and parser
  // are made anew for each hop.
  for (int hop = 0;; ++hop) {
    auto target = https_target(current);
    if (!target) co_return std::unexpected("Could not download Saltwhistler OS: " + target.error());
    beast::ssl_stream<beast::tcp_stream> stream(executor, context);
    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    if (auto head = co_await request_head(stream, buffer, parser, *target, deadline); !head) {
      co_return std::unexpected("Could not download Saltwhistler OS: " + head.error());
    }
    const unsigned status = parser.get().result_int();
    const auto location = parser.get()[http::field::location];
    if (is_redirect(status) && !location.empty()) {
      if (hop == max_redirects)
        co_return std::unexpected(std::string("Could not download Saltwhistler OS: too many redirects"));
      // location points into the parser's header, so it has to be resolved before this pass ends.
      // Against a path of /a/b, a reference of /c keeps the host and gives /c. The scheme is
      // checked by https_target on the next pass.
      auto reference = urls::parse_uri_reference(location);
      urls::url next;
      if (!reference || !urls::resolve(current, *reference, next)) {
        co_return std::unexpected(
            fmt::format("Could not download Saltwhistler OS: the redirect to {} cannot be read as an address",
                        std::string_view(location)));
      }
      current = std::move(next);
      continue;
    }
    if (status < 200 || status > 299) {
      co_return std::unexpected(fmt::format("Could not download Saltwhistler OS (HTTP {}).", status));
    }

    std::string image;
    image.reserve(static_cast<std::size_t>(size));
    char piece[65536];
    // Each read fills piece and lowers body().size by the bytes stored: 62144 left of 65536 means
    // 3392 arrived. So data and size are set again each time.
    while (!parser.is_done()) {
      parser.get().body().data = piece;
      parser.get().body().size = sizeof piece;
      auto [ec, n] = co_await http::async_read(stream, buffer, parser, use_tuple);
      // need_buffer only says that piece is full and more of the body may be to come.
      if (ec == http::error::need_buffer) ec = {};
      const std::size_t got = sizeof piece - parser.get().body().size;
      // Checked before the append, so image never outgrows its reservation: with size 1000, a
      // piece of 1001 bytes is refused.
      if (image.size() + got > size) {
        co_return std::unexpected(std::string(
            "The downloaded image is larger than the signed manifest says — nothing was changed on the router."));
      }
      image.append(piece, got);
      if (ec) co_return std::unexpected("The Saltwhistler OS download was interrupted: " + ec.message());
    }
    if (image.size() != size) {
      co_return std::unexpected(std::string(
          "The downloaded image is not the size the signed manifest says — nothing was changed on the router."));
    }
    // The digests are compared as text, so sha256 must be in the same letter case as sha256_hex
    // gives.
    if (common::sha256_hex(image) != sha256) {
      co_return std::unexpected(std::string(
          "The downloaded image does not match the signed manifest's checksum — nothing was changed on the router."));
    }
    co_return image;
  }
}

}  // namespace

// Each call gets its own strand, so downloads can run side by side on several threads while the
// steps of one never overlap.
asio::awaitable<std::expected<std::string, std::string>> download_router_os_image(
    asio::any_io_executor executor, std::string url, std::uint64_t size, std::string sha256,
    std::chrono::milliseconds time_limit) {
  // Named first: g++ 12 copies what a co_await expression builds bitwise.
  auto download = download_on_strand(std::move(url), size, std::move(sha256), time_limit);
  co_return co_await asio::co_spawn(asio::make_strand(executor), std::move(download), asio::use_awaitable);
}

}  // namespace app::router_ssh
