/*
 * Carries out requests to LAN devices over plain HTTP and over HTTPS and turns each reply into an
 * Answer. Both commands read their arguments through read_lan_call, check scheme and method, and
 * take the endpoint to dial from resolve_lan_target, which refuses hosts outside the boat's LAN.
 * The HTTP command then runs a single exchange on its own socket; the HTTPS command gives the
 * shared client a dial function that makes the same check. The endpoint that was checked must be
 * the one dialled: resolving the name again could give another address. Failures travel back as
 * sentences.
 */
#include "app/native/lan_http_request.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "app/base/https_get.hpp"
#include "app/native/lan_address.hpp"
#include "app/native/lan_http_response.hpp"
#include "app/native/timed_io.hpp"
#include "common/ascii_case.hpp"
#include "common/boat_lan.hpp"

namespace app::native {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using Fail = std::unexpected<std::string>;

constexpr std::uint64_t default_timeout_ms = 8000;
// Longer than any exchange can matter, short enough for the clock's arithmetic.
constexpr std::uint64_t longest_timeout_ms = 100ull * 365 * 24 * 3600 * 1000;

bool tchar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Methods and header names go into the request as they are, so blanks, colons and line breaks must
// not get through. An empty text is no token either.
bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), tchar);
}

// A request header value may hold tab, visible ASCII and bytes from 0x80 on, nothing else.
bool valid_request_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    // char may be signed; without the cast, bytes from 0x80 on would be negative and fail the
    // comparison with 0x20.
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c != 0x7F);
  });
}

bool iequal(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  // tolower needs the cast, as a negative char is outside its range.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // n is the number of real bytes in this group; missing ones count as zero bits. "Hi" has n =
    // 2, so three letters and one "=" come out: "SGk=".
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? alphabet[(v >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

std::string os_error(const boost::system::error_code& ec) {
  return fmt::format("{} (os error {})", ec.message(), ec.value());
}

// The URL, headers and body are references, so the caller's values must live until the exchange
// has finished.
struct Exchange {
  const WhatwgUrl& url;
  tcp::endpoint target;
  std::chrono::steady_clock::duration limit;
  std::string method;
  const std::optional<std::map<std::string, std::string>>& headers;
  const std::optional<std::string>& body;
};

asio::awaitable<Answer> exchange(const Exchange& x) {
  // Connecting, writing and reading the header share this sentence; only a failure in the body has
  // one of its own.
  const std::string send_failure =
      fmt::format("Request failed: error sending request for url ({})", x.url.serialize(false, false));
  const Fail builder_error{std::string("Request failed: builder error")};

  http::request<http::string_body> req;
  req.method_string(x.method);
  req.target(x.url.path_and_query());
  req.version(11);
  // The caller's Host and Accept take the place of the defaults. They are looked for beforehand
  // because insert adds a second field beside an existing one.
  bool caller_host = false, caller_accept = false;
  if (x.headers) {
    for (const auto& [name, value] : *x.headers) {
      caller_host = caller_host || iequal(name, "host");
      caller_accept = caller_accept || iequal(name, "accept");
    }
  }
  // The Host header names the URL's host, whatever address was dialled.
  if (!caller_host) {
    req.set(http::field::host,
            x.url.port ? fmt::format("{}:{}", x.url.host->serialize(), *x.url.port) : x.url.host->serialize());
  }
  if (!x.url.username.empty() || !x.url.password.empty()) {
    // The URL holds both parts percent-encoded, while Basic credentials need the plain bytes: user
    // "a%40b" with password "c" becomes "a@b:c".
    std::string credentials = percent_decode(x.url.username) + ":" + percent_decode(x.url.password);
    req.insert(http::field::authorization, "Basic " + base64(credentials));
  }
  if (x.headers) {
    for (const auto& [name, value] : *x.headers) {
      // Checked before the connection is opened, so a bad header means that nothing is sent.
      if (!is_token(name) || !valid_request_value(value)) co_return builder_error;
      req.insert(name, value);
    }
  }
  if (!caller_accept) req.insert("accept", "*/*");
  // An empty body still sends a length of 0; an absent one adds no Content-Length. Set after the
  // caller's headers, the length replaces one they gave.
  if (x.body) {
    req.body() = *x.body;
    req.content_length(x.body->size());
  }

  beast::tcp_stream stream(co_await asio::this_coro::executor);
  // One limit from the connection to the last byte of the body.
  stream.expires_after(x.limit);
  if (auto [ec] = co_await stream.async_connect(x.target, use_tuple); ec) co_return Fail(send_failure);
  if (auto [ec, n] = co_await http::async_write(stream, req, use_tuple); ec) co_return Fail(send_failure);

  beast::flat_buffer buffer;
  std::optional<LanResponseParser> parser;
  while (true) {
    // A parser reads one message only, so each interim answer needs a new one. The buffer stays
    // outside the loop because it may already hold the start of the next message.
    parser.emplace();
    // A reply to HEAD may state a length but carries no body; without knowing this the parser
    // would wait for bytes that never come.
    prepare_lan_response_parser(*parser, req.method() == http::verb::head);
    if (auto [ec, n] = co_await http::async_read_header(stream, buffer, *parser, use_tuple); ec) {
      co_return Fail(send_failure);
    }
    if (!is_interim_status(parser->get().result_int())) break;  // an interim answer is passed over
  }
  // A reply without a body is complete with its header, and there is nothing more to read.
  if (!parser->is_done()) {
    if (auto [ec, n] = co_await http::async_read(stream, buffer, *parser, use_tuple); ec) {
      co_return Fail(std::string("Reading body failed: error decoding response body"));
    }
  }
  // The reply is complete by now, so an error while closing does not change the answer.
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);

  co_return lan_http_answer(parser->get());
}

// The arguments both commands read, in their order, and the URL they name.
struct LanCall {
  WhatwgUrl url;
  std::optional<std::string> method;
  std::optional<std::map<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::chrono::steady_clock::duration limit;
};

// The first argument that cannot be read decides the error, and the URL is parsed only after all
// of them were read.
std::expected<LanCall, std::string> read_lan_call(const NativeCall& call) {
  const CallArgs args(call);
  auto url_text = args.text("url");
  if (!url_text) return Fail(url_text.error());
  auto method = args.optional_text("method");
  if (!method) return Fail(method.error());
  auto headers = args.optional_text_map("headers");
  if (!headers) return Fail(headers.error());
  auto body = args.optional_text("body");
  if (!body) return Fail(body.error());
  auto timeout_ms = args.optional_u64("timeoutMs");
  if (!timeout_ms) return Fail(timeout_ms.error());

  auto url = parse_whatwg_url(*url_text);
  if (!url) return Fail(fmt::format("Invalid URL: {}", url.error()));
  // The cap is 3,153,600,000,000 ms. Counted in nanoseconds that is about 3.15e18, still below the
  // 9.22e18 a signed 64-bit count can hold.
  return LanCall{std::move(*url), std::move(*method), std::move(*headers), std::move(*body),
                 std::chrono::milliseconds(std::min(timeout_ms->value_or(default_timeout_ms), longest_timeout_ms))};
}

// A host as the HTTPS client names it, in the terms of the target check.
UrlHost url_host_of(const HttpsHost& host) {
  UrlHost out;
  if (host.is_name) {
    out.kind = UrlHost::Kind::domain;
    out.text = host.host;
    return out;
  }
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(host.host, ec);
  // Whatever is not readable as IPv4 becomes the IPv6 kind, which resolve_lan_target refuses, so a
  // malformed address is never dialled.
  if (!ec && address.is_v4()) {
    out.kind = UrlHost::Kind::ipv4;
    out.ipv4 = address.to_v4().to_bytes();
  } else {
    out.kind = UrlHost::Kind::ipv6;
  }
  return out;
}

}  // namespace

// Gives the one endpoint a request may dial, or the sentence that refuses it. Literal addresses
// are decided without a lookup; a name passes only if all of its answers do.
asio::awaitable<std::expected<tcp::endpoint, std::string>> resolve_lan_target(const UrlHost& host, std::uint16_t port) {
  switch (host.kind) {
    case UrlHost::Kind::ipv6:
      co_return Fail(std::string("IPv6 targets are not supported for LAN device HTTP"));
    case UrlHost::Kind::ipv4:
      if (!common::is_boat_lan_address(asio::ip::address_v4(host.ipv4))) {
        co_return Fail(fmt::format("{} is not a LAN address \u2014 refusing to dial", host.serialize()));
      }
      co_return tcp::endpoint(asio::ip::address_v4(host.ipv4), port);
    default:
      break;
  }
  // Only names get here, since both kinds of literal address have returned above.
  tcp::resolver resolver(co_await asio::this_coro::executor);
  // Both families, whatever this computer is configured for: an IPv6 answer must be seen to be
  // refused.
  auto [ec, results] =
      co_await resolver.async_resolve(host.text, std::to_string(port), tcp::resolver::numeric_service, use_tuple);
  if (ec) co_return Fail(fmt::format("Could not resolve {}: {}", host.text, os_error(ec)));
  if (results.empty()) co_return Fail(fmt::format("{} resolved to no addresses", host.text));
  // Every answer must be on the boat's LAN; the one dialled is the first IPv4 answer, since LAN
  // devices are reached over IPv4 here.
  std::optional<tcp::endpoint> target;
  // The loop goes on after a target is found: a name with one LAN answer and one outside the LAN
  // is refused, whichever comes first.
  for (const auto& entry : results) {
    const auto address = common::unmapped_address(entry.endpoint().address());
    if (!common::is_boat_lan_address(address)) {
      co_return Fail(fmt::format("{} resolves to {} which is not a private LAN address \u2014 refusing to dial",
                                 host.text, address.to_string()));
    }
    if (!target && address.is_v4()) target.emplace(address, port);
  }
  // Reached when every answer is on the LAN but none of them is IPv4.
  if (!target) co_return Fail(std::string("IPv6 targets are not supported for LAN device HTTP"));
  co_return *target;
}

asio::awaitable<Answer> lan_http_request(NativeCall& call) {
  auto read = read_lan_call(call);
  if (!read) co_return Fail(read.error());
  // These names refer into read, which lives in the coroutine's frame and so stays valid across
  // each co_await below.
  auto& [url, method, headers, body, limit] = *read;
  if (url.scheme != "http") {
    co_return Fail(fmt::format("lan_http_request only speaks plain http to LAN devices (got {}://)", url.scheme));
  }
  // The scheme check has to come first: an http URL must have a host and has a default port, so
  // both values are there to dereference.
  auto target = co_await resolve_lan_target(*url.host, *url.port_or_default());
  if (!target) co_return Fail(target.error());

  // A missing method means GET, and "get" is sent as "GET". An empty text stays empty and is_token
  // refuses it.
  std::string verb = common::upper_for_ascii_match(method.value_or("GET"));
  if (!is_token(verb)) co_return Fail(std::string("Invalid method: invalid HTTP method"));

  // A local, not a braced temporary inside the co_await (which g++ 12 destroys twice).
  const Exchange request{url, *target, limit, std::move(verb), headers, body};
  co_return co_await exchange(request);
}

asio::awaitable<Answer> lan_https_request(NativeCall& call) {
  auto read = read_lan_call(call);
  if (!read) co_return Fail(read.error());
  auto& [url, method, headers, body, limit] = *read;
  if (url.scheme != "https") {
    co_return Fail(fmt::format("lan_https_request only speaks https to LAN devices (got {}://)", url.scheme));
  }
  // No address has been looked up yet: here a bad method is reported before any name is resolved.
  std::string verb = common::upper_for_ascii_match(method.value_or("GET"));
  if (!is_token(verb)) co_return Fail(std::string("Invalid method: invalid HTTP method"));

  HttpsRequest request;
  request.method = std::move(verb);
  if (!url.username.empty() || !url.password.empty()) {
    request.headers.emplace_back("Authorization",
                                 "Basic " + base64(percent_decode(url.username) + ":" + percent_decode(url.password)));
  }
  if (headers) {
    // The same checks as in exchange, made here because this path builds its request for the
    // shared client.
    for (const auto& [name, value] : *headers) {
      if (!is_token(name) || !valid_request_value(value)) co_return Fail(std::string("Request failed: builder error"));
      request.headers.emplace_back(name, value);
    }
  }
  if (body) request.body = *body;
  // Every address the request visits is checked and dialled in one step: the client never
  // resolves a name itself.
  request.dial = [](const HttpsHost& host) -> asio::awaitable<std::expected<std::vector<tcp::endpoint>, std::string>> {
    const UrlHost checked = url_host_of(host);
    auto target = co_await resolve_lan_target(checked, host.port);
    if (!target) co_return std::unexpected(target.error());
    // A list of one: the client gets no second address to fall back on.
    co_return std::vector<tcp::endpoint>{*target};
  };

  // The client's steps take turns on a strand of their own.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  // The body cap and the time limit go to the client, which takes the limit in whole milliseconds.
  const HttpsLimits limits{lan_response_body_cap, std::chrono::duration_cast<std::chrono::milliseconds>(limit)};
  auto answer = co_await asio::co_spawn(
      strand, https_request_task(url.serialize(false, false), std::move(request), limits), asio::use_awaitable);
  if (!answer) co_return Fail(answer.error());

  // The client's answer is put into the form the plain HTTP path parses, so lan_http_answer builds
  // both results the same way.
  LanResponse response;
  response.result(answer->status);
  // insert keeps repeated fields, such as two Set-Cookie lines, where set would keep only the
  // last.
  for (const auto& [name, value] : answer->headers) response.insert(name, value);
  response.body() = std::move(answer->body);
  co_return lan_http_answer(response);
}

}  // namespace app::native
