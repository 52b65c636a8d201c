#include "hub/api/http_server.hpp"

#include <chrono>
#include <exception>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "hub/core/hub_log.hpp"

namespace hub {
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// A keep-alive connection may sit idle this long between requests; a request's header and body
// must arrive, and a response must leave, within the same time each.
constexpr auto idle_timeout = std::chrono::seconds(75);
constexpr auto transfer_timeout = std::chrono::seconds(30);
constexpr std::size_t header_limit = 16 * 1024;

bool transient_accept_error(const boost::system::error_code& ec) {
  using namespace boost::system::errc;
  return ec == too_many_files_open || ec == too_many_files_open_in_system || ec == no_buffer_space ||
         ec == not_enough_memory || ec == connection_aborted || ec == interrupted;
}

HttpResponse empty_response(std::uint16_t status) {
  HttpResponse r;
  r.status = status;
  return r;
}

http::response<http::string_body> to_beast(HttpResponse&& res, unsigned version, bool head, bool keep_alive) {
  const unsigned status = res.status >= 100 && res.status <= 999 ? res.status : 500;
  http::response<http::string_body> out{static_cast<http::status>(status), version};
  for (auto& [name, value] : res.headers.fields) out.insert(name, value);
  out.keep_alive(keep_alive);
  if (head) {
    // HEAD tells the length of the body it leaves out.
    out.content_length(res.body.size());
  } else {
    out.body() = std::move(res.body);
    out.prepare_payload();
  }
  return out;
}

struct BodyOutcome {
  bool too_large = false;
  bool failed = false;
};

// Reads the rest of the request (its body) up to the limit. A body declared larger than the
// limit is not read at all.
asio::awaitable<BodyOutcome> read_body(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                       http::request_parser<http::string_body>& parser) {
  BodyOutcome outcome;
  if (parser.is_done()) co_return outcome;
  if (const auto length = parser.content_length(); length && *length > http_body_limit) {
    outcome.too_large = true;
    co_return outcome;
  }
  const auto& req = parser.get();
  if (beast::iequals(req[http::field::expect], "100-continue")) {
    http::response<http::empty_body> go_on{http::status::continue_, req.version()};
    stream.expires_after(transfer_timeout);
    auto [ec, n] = co_await http::async_write(stream, go_on, use_tuple);
    if (ec) {
      outcome.failed = true;
      co_return outcome;
    }
  }
  parser.body_limit(http_body_limit);
  stream.expires_after(transfer_timeout);
  auto [ec, n] = co_await http::async_read(stream, buffer, parser, use_tuple);
  if (ec == http::error::body_limit) {
    outcome.too_large = true;
  } else if (ec) {
    outcome.failed = true;
  }
  co_return outcome;
}

// After refusing a body too large to read, the rest of it is read and dropped for a moment
// before the socket closes: closing with unread data resets the connection, and the client could
// lose the refusal before reading it.
asio::awaitable<void> drain_unread_body(beast::tcp_stream& stream) {
  constexpr std::size_t drain_limit = 16 * 1024 * 1024;
  stream.expires_after(std::chrono::seconds(2));
  std::vector<char> sink(64 * 1024);
  for (std::size_t drained = 0; drained < drain_limit;) {
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(sink), use_tuple);
    if (ec) break;
    drained += n;
  }
}

asio::awaitable<HttpResponse> run_handler(const HttpHandler& handler, const HttpRequest& request) {
  try {
    co_return co_await handler(request);
  } catch (const std::exception&) {
    // A handler that throws has a bug; the caller gets a plain failure, the server goes on.
    log_line("hub: a request handler failed unexpectedly");
  }
  co_return text_response(500, "internal error");
}

asio::awaitable<void> serve_session(beast::tcp_stream stream, std::shared_ptr<const HttpRouter> router) {
  boost::system::error_code peer_ec;
  const tcp::endpoint peer = stream.socket().remote_endpoint(peer_ec);
  beast::flat_buffer buffer;
  bool drain = false;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(header_limit);
    parser.body_limit(boost::none);  // the limit is applied once the route is known
    stream.expires_after(idle_timeout);
    auto [read_ec, read_n] = co_await http::async_read_header(stream, buffer, parser, use_tuple);
    if (read_ec == http::error::header_limit) {
      // Browsers send every cookie of the host, whatever the port: the caller is told why, and the
      // connection closes since the rest of the header is never read.
      auto out = to_beast(text_response(431, "request header fields too large: at most 16384 bytes are accepted"), 11,
                          false, false);
      stream.expires_after(transfer_timeout);
      auto [write_ec, write_n] = co_await http::async_write(stream, out, use_tuple);
      drain = !write_ec;
      break;
    }
    if (read_ec) break;  // closed, timed out or not HTTP

    const auto& header = parser.get();
    const std::string_view target(header.target().data(), header.target().size());
    const auto question = target.find('?');
    const std::string_view method(header.method_string().data(), header.method_string().size());
    const std::string_view path = target.substr(0, question);
    const auto match = router->match(method, path);
    bool keep_alive = parser.keep_alive();

    const BodyOutcome body = co_await read_body(stream, buffer, parser);
    if (body.too_large || body.failed) keep_alive = false;  // the rest of it is never read

    HttpResponse response;
    const bool reads_body = match.handler != nullptr && match.body == RouteBody::read;
    if (match.handler == nullptr) {
      response = empty_response(405);
      response.headers.add("Allow", match.allow);
    } else if (reads_body && body.too_large) {
      response = text_response(413, "request body too large: at most 2097152 bytes are accepted");
    } else if (reads_body && body.failed) {
      response = text_response(400, "the request body could not be read");
    } else {
      HttpRequest request;
      request.method = std::string(method);
      request.path = std::string(path);
      if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
      request.headers.fields.reserve(std::distance(header.begin(), header.end()));
      for (const auto& field : header) {
        request.headers.add(std::string(field.name_string()), std::string(field.value()));
      }
      if (reads_body) request.body = std::move(parser.get().body());
      request.peer = peer;
      stream.expires_never();  // long polls and slow device calls decide their own time
      response = co_await run_handler(*match.handler, request);
    }

    const bool head = method == "HEAD";
    auto out = to_beast(std::move(response), header.version(), head, keep_alive);
    stream.expires_after(transfer_timeout);
    auto [write_ec, write_n] = co_await http::async_write(stream, out, use_tuple);
    if (write_ec || !keep_alive) {
      drain = !write_ec && body.too_large;
      break;
    }
  }
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  if (drain) co_await drain_unread_body(stream);
}

}  // namespace

const std::string* HttpHeaders::find(std::string_view name) const {
  for (const auto& [n, v] : fields) {
    if (beast::iequals(n, name)) return &v;
  }
  return nullptr;
}

HttpResponse text_response(std::uint16_t status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.headers.add("Content-Type", "text/plain; charset=utf-8");
  r.body = std::move(body);
  return r;
}

HttpRouter& HttpRouter::route(std::string_view method, std::string_view path, HttpHandler handler, RouteBody body) {
  auto& routes = paths_[std::string(path)];
  routes.methods.push_back({std::string(method), std::move(handler), body});
  routes.allow.clear();
  for (const auto& m : routes.methods) {
    if (!routes.allow.empty()) routes.allow += ", ";
    routes.allow += m.method;
    if (m.method == "GET") routes.allow += ", HEAD";
  }
  return *this;
}

HttpRouter& HttpRouter::fallback(HttpHandler handler, RouteBody body) {
  fallback_ = MethodRoute{"", std::move(handler), body};
  return *this;
}

HttpRouter::Match HttpRouter::match(std::string_view method, std::string_view path) const {
  const auto it = paths_.find(path);
  if (it == paths_.end()) {
    if (fallback_) return {&fallback_->handler, fallback_->body, {}};
    return {nullptr, RouteBody::ignored, {}};
  }
  const std::string_view wanted = method == "HEAD" ? std::string_view("GET") : method;
  for (const auto& m : it->second.methods) {
    if (m.method == wanted) return {&m.handler, m.body, {}};
  }
  return {nullptr, RouteBody::ignored, it->second.allow};
}

asio::awaitable<std::error_code> serve_http(tcp::acceptor& acceptor, std::shared_ptr<const HttpRouter> router) {
  auto executor = acceptor.get_executor();
  for (;;) {
    // Each connection gets a strand, so its stream's time-outs never race its session.
    auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(executor), use_tuple);
    if (!ec) {
      boost::system::error_code nodelay_ec;
      socket.set_option(tcp::no_delay(true), nodelay_ec);
      auto session_executor = socket.get_executor();
      asio::co_spawn(session_executor, serve_session(beast::tcp_stream(std::move(socket)), router), asio::detached);
      continue;
    }
    if (ec == asio::error::operation_aborted) co_return std::error_code();
    if (!transient_accept_error(ec)) co_return ec;
    asio::steady_timer pause(executor, std::chrono::milliseconds(100));
    co_await pause.async_wait(use_tuple);
  }
}

}  // namespace hub
