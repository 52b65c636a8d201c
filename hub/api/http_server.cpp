#include "hub/api/http_server.hpp"

#include <sys/socket.h>

#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <exception>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>

#include "common/boat_lan.hpp"
#include "common/connection_table.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/runtime.hpp"
#include "hub/core/use_tuple.hpp"

namespace hub {
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using common::ConnectionState;
using common::PeerPlace;

namespace {

// Sockets and timers are of the io_context's own executor type: no type-erased executor copied
// per operation.
using IoExecutor = asio::io_context::executor_type;
using Socket = asio::basic_stream_socket<tcp, IoExecutor>;
using Clock = std::chrono::steady_clock;

// A connection's first request must have sent its whole head this soon after the accept: a peer
// that opens connections and sends nothing, or a byte now and then, holds its slots only so long.
// Between requests a keep-alive connection may sit idle far longer, and a later request's head
// must follow its first byte as soon. A request's body must arrive, and a response leave, within
// the transfer time each.
constexpr auto request_head_timeout = std::chrono::seconds(10);
constexpr auto idle_timeout = std::chrono::seconds(75);
constexpr auto transfer_timeout = std::chrono::seconds(30);
constexpr std::size_t header_limit = 16 * 1024;

// A request's header fields live in an arena of their connection, emptied after each request.
using FieldAllocator = std::pmr::polymorphic_allocator<char>;
using RequestParser = http::request_parser<http::string_body, FieldAllocator>;
constexpr std::size_t field_arena_size = 2048;
// A connection idle between requests holds no more buffer than this.
constexpr std::size_t idle_buffer_room = 2048;

bool transient_accept_error(const boost::system::error_code& ec) {
  using namespace boost::system::errc;
  return ec == too_many_files_open || ec == too_many_files_open_in_system || ec == no_buffer_space ||
         ec == not_enough_memory || ec == connection_aborted || ec == interrupted;
}

using common::ConnectionTable;
using Entry = ConnectionTable::Entry;
using common::enter;
using common::expires_after;
using common::expires_never;

// A response without a body by its status: no Content-Length, and the body is not sent.
bool bodiless_status(unsigned status) {
  return status < 200 || status == 204 || status == 304;
}

void append_decimal(std::string& out, std::size_t n) {
  std::array<char, 20> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
  out.append(digits.data(), end);
}

// The status line and header of a response into `out`: the handler's fields in their order, then
// the server's Connection and Content-Length. Written by hand: it is built for every response.
void write_head(std::string& out, unsigned status, unsigned version, const HttpHeaders& headers, std::size_t body_size,
                bool keep_alive) {
  const auto reason = http::obsolete_reason(static_cast<http::status>(status));
  out.assign("HTTP/");
  append_decimal(out, version / 10);
  out.push_back('.');
  append_decimal(out, version % 10);
  out.push_back(' ');
  append_decimal(out, status);
  out.push_back(' ');
  out.append(reason.data(), reason.size());
  out.append("\r\n");
  for (const auto& [name, value] : headers.fields) {
    out.append(name);
    out.append(": ");
    out.append(value);
    out.append("\r\n");
  }
  if (version >= 11 && !keep_alive) out.append("Connection: close\r\n");
  if (version < 11 && keep_alive) out.append("Connection: keep-alive\r\n");
  if (!bodiless_status(status)) {
    out.append("Content-Length: ");
    append_decimal(out, body_size);
    out.append("\r\n");
  }
  out.append("\r\n");
}

// An accepted connection with its entry in the table: the entry leaves the table before the
// socket closes, however the session ends, and also when the session never ran.
struct Admitted {
  Admitted(Socket s, tcp::endpoint from, std::shared_ptr<ConnectionTable> t, std::unique_ptr<Entry> e)
      : socket(std::move(s)), peer(from), table(std::move(t)), entry(std::move(e)) {}
  Admitted(Admitted&&) = default;
  Admitted& operator=(Admitted&&) = delete;
  ~Admitted() {
    if (entry) table->unwatch(*entry);
  }
  Socket socket;
  tcp::endpoint peer;
  std::shared_ptr<ConnectionTable> table;
  std::unique_ptr<Entry> entry;
};

// What the server's sessions share.
struct Serving {
  Serving(std::shared_ptr<const HttpRouter> r, IoExecutor h, const HandlerLimits& limits, std::size_t budget)
      : router(std::move(r)), handlers(std::move(h)), shares(limits), buffer_budget(budget) {}
  std::shared_ptr<const HttpRouter> router;
  IoExecutor handlers;
  HandlerShares shares;
  std::size_t buffer_budget;
};

// What one connection keeps from request to request.
struct Connection {
  Connection(Admitted a, std::shared_ptr<Serving> s)
      : link(std::move(a)), socket(link.socket), watch(*link.entry), serving(std::move(s)) {}
  Admitted link;
  Socket& socket;
  Entry& watch;
  std::shared_ptr<Serving> serving;
  // At most the largest head accepted and a little of what follows it: a connection holds no more
  // between its requests, whatever it sent.
  beast::flat_buffer buffer{header_limit + 4096};
  std::string head;
  HttpRequest request;
  // The request's place among the handlers at work, held while its handler runs.
  HandlerShares::Turn turn;
  TakeTurn take_turn;
  // Of the handlers' context, made at the first request whose handler needs one and kept for the
  // connection's others. The run time drops every context's tasks before it destroys any context,
  // so the connection never outlives the strand's service.
  std::optional<asio::strand<IoExecutor>> strand;
};

// Sends `response`; HEAD tells the length of the body it leaves out.
asio::awaitable<boost::system::error_code> send_response(Connection& c, const HttpResponse& response, unsigned version,
                                                         bool head, bool keep_alive) {
  const unsigned status = response.status >= 100 && response.status <= 999 ? response.status : 500;
  write_head(c.head, status, version, response.headers, response.body.size(), keep_alive);
  const bool with_body = !head && !bodiless_status(status);
  const std::array<asio::const_buffer, 2> out{asio::buffer(c.head),
                                              with_body ? asio::buffer(response.body) : asio::const_buffer()};
  enter(c.watch, ConnectionState::sending);
  expires_after(c.watch, transfer_timeout);
  auto [ec, n] = co_await asio::async_write(c.socket, out, use_tuple);
  co_return ec;
}

HttpResponse empty_response(std::uint16_t status) {
  HttpResponse r;
  r.status = status;
  return r;
}

struct BodyOutcome {
  bool too_large = false;
  bool failed = false;
  bool no_room = false;  // the buffer budget has no room for it
};

// Reads the rest of the request (its body) up to the limit. A body declared larger than the
// limit is not read at all, nor a large one the buffer budget has no room for (one of unknown
// length counts as the largest).
asio::awaitable<BodyOutcome> read_body(Connection& c, RequestParser& parser) {
  BodyOutcome outcome;
  if (parser.is_done()) co_return outcome;
  const auto length = parser.content_length();
  if (length && *length > http_body_limit) {
    outcome.too_large = true;
    co_return outcome;
  }
  if (const std::size_t room = length ? static_cast<std::size_t>(*length) : http_body_limit;
      room > http_small_buffer && !c.link.table->take_buffer(c.watch, room, c.serving->buffer_budget, Clock::now())) {
    outcome.no_room = true;
    co_return outcome;
  }
  const auto& req = parser.get();
  if (beast::iequals(req[http::field::expect], "100-continue")) {
    static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
    expires_after(c.watch, transfer_timeout);
    auto [ec, n] = co_await asio::async_write(c.socket, asio::buffer(go_on), use_tuple);
    if (ec) {
      outcome.failed = true;
      co_return outcome;
    }
  }
  parser.body_limit(http_body_limit);
  expires_after(c.watch, transfer_timeout);
  auto [ec, n] = co_await http::async_read(c.socket, c.buffer, parser, use_tuple);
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
asio::awaitable<void> drain_unread_body(Connection& c) {
  constexpr std::size_t drain_limit = 16 * 1024 * 1024;
  expires_after(c.watch, std::chrono::seconds(2));
  std::vector<char> sink(64 * 1024);
  for (std::size_t drained = 0; drained < drain_limit;) {
    auto [ec, n] = co_await c.socket.async_read_some(asio::buffer(sink), use_tuple);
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

// Watches the socket of a request whose handler waits on the caller's behalf: once the caller has
// closed its side (or the connection broke, or it was closed to make room), `left` is set and
// `gone` notified. Ends only when cancelled, which the answer's arrival does.
asio::awaitable<void> watch_for_leaving(Connection& c, Notify& gone, bool& left) {
  for (;;) {
    auto [ec] = co_await c.socket.async_wait(tcp::socket::wait_read, use_tuple);
    if (ec) co_return;
    char byte = 0;
    const auto n = ::recv(c.socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) break;  // the caller's next request: it is still there
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    left = true;
    gone.notify_one();
    break;
  }
  asio::steady_timer answered(c.socket.get_executor(), Clock::time_point::max());
  co_await answered.async_wait(use_tuple);
}

// Takes the request's turn among the handlers at work for `share`, waiting while it has no room,
// its connection then open to being closed for others; false when the caller went away first.
asio::awaitable<bool> take_turn(Connection& c, HandlerShare share) {
  using namespace asio::experimental::awaitable_operators;
  auto& shares = c.serving->shares;
  c.turn = shares.try_take(share);
  if (c.turn.held()) co_return true;
  const auto was = c.watch.state.load(std::memory_order_relaxed);
  enter(c.watch, ConnectionState::queued);
  // Into locals first: g++ 12 mishandles temporaries made inside an awaited expression.
  auto taking = shares.take(share);
  auto leaving = c.request.caller_gone->wait();
  auto got = co_await (std::move(taking) || std::move(leaving));
  if (got.index() != 0) co_return false;
  c.turn = std::move(std::get<0>(got));
  enter(c.watch, was);
  co_return true;
}

// Parses what has come of the next request's head: need_more while it is not whole, so that a
// caller that sends a whole request at a time costs no further wait.
beast::error_code parse_buffered_head(Connection& c, RequestParser& parser) {
  beast::error_code ec;
  const auto used = parser.put(c.buffer.data(), ec);
  c.buffer.consume(used);
  if (!ec && !parser.is_header_done()) ec = http::error::need_more;
  return ec;
}

// Runs the handler once the request's shares of the handlers at work leave room, unless the
// route takes its turn itself or takes none; the response, or none when the caller went away
// while it waited.
asio::awaitable<std::optional<HttpResponse>> work(Connection& c, const HttpRouter::Match& match,
                                                  const HttpRequest& request) {
  if (match.run != RouteRun::watch_caller && match.share != RouteShare::keyed) {
    const auto& peer = c.watch.peer;
    HandlerShare share{match.share, peer.key, peer.place == PeerPlace::this_machine, {}, false};
    const bool taken = co_await take_turn(c, share);
    if (!taken) co_return std::nullopt;
  }
  co_return co_await run_handler(*match.handler, request);
}

// How reading a request's head ended.
enum class HeadRead { read, too_large, ended };

// Reads the next request's head. A later request of a keep-alive connection may wait the idle
// time for its first byte, and then has the head's time for the rest; the first request's head
// has had its time limit since the accept. A head that has come whole with the last read is parsed
// without a further wait.
asio::awaitable<HeadRead> read_head(Connection& c, RequestParser& parser, bool first) {
  beast::error_code read_ec = http::error::need_more;
  if (!first) {
    if (c.buffer.size() == 0) {
      expires_after(c.watch, idle_timeout);
      auto [ec, n] = co_await c.socket.async_read_some(c.buffer.prepare(beast::read_size(c.buffer, 65536)), use_tuple);
      if (ec) co_return HeadRead::ended;  // closed or timed out between requests
      c.buffer.commit(n);
    }
    expires_after(c.watch, request_head_timeout);
    read_ec = parse_buffered_head(c, parser);
  }
  if (read_ec == http::error::need_more) {
    auto [ec, n] = co_await http::async_read_header(c.socket, c.buffer, parser, use_tuple);
    read_ec = ec;
  }
  if (read_ec == http::error::header_limit || read_ec == http::error::buffer_overflow) co_return HeadRead::too_large;
  co_return read_ec ? HeadRead::ended : HeadRead::read;  // closed, timed out or not HTTP
}

// The answer a request gets without its handler running: none when the handler is to run. A
// route that ignores bodies runs whatever became of the body.
std::optional<HttpResponse> refusal(const HttpRouter::Match& match, const BodyOutcome& body) {
  const bool reads_body = match.handler != nullptr && match.body == RouteBody::read;
  if (match.handler == nullptr) {
    auto response = empty_response(405);
    response.headers.add_view("Allow", match.allow);
    return response;
  }
  if (reads_body && body.too_large) {
    return text_response(413, fmt::format("request body too large: at most {} bytes are accepted", http_body_limit));
  }
  if (reads_body && body.failed) return text_response(400, "the request body could not be read");
  if (body.no_room) return text_response(503, "the hub is receiving too much at once - try again in a moment");
  return std::nullopt;
}

// Makes the connection's request of the parsed head and body. The request's texts keep their room
// from the connection's earlier requests; its header fields are views of the parser's, which
// outlives the handler.
void take_request(Connection& c, RequestParser& parser, std::string_view method, std::string_view target,
                  bool reads_body) {
  const auto question = target.find('?');
  HttpRequest& request = c.request;
  request.method.assign(method);
  request.path.assign(target.substr(0, question));
  request.query.assign(question == std::string_view::npos ? std::string_view() : target.substr(question + 1));
  request.headers.fields.clear();
  for (const auto& field : parser.get()) {
    const auto name = field.name_string();
    const auto value = field.value();
    request.headers.add_view({name.data(), name.size()}, {value.data(), value.size()});
  }
  request.body.clear();
  if (reads_body) request.body = std::move(parser.get().body());
}

// Runs the route's handler on the request: in the session itself, or in the handlers' context
// while the session watches whether the caller leaves. The response, or none when the connection
// ends without one; `left` tells that the caller went away while its answer was made.
asio::awaitable<std::optional<HttpResponse>> run_route(Connection& c, const HttpRouter::Match& match, bool& left) {
  HttpRequest& request = c.request;
  expires_never(c.watch);  // long polls and slow device calls decide their own time
  std::optional<HttpResponse> response;
  if (match.run == RouteRun::in_session) {
    enter(c.watch, ConnectionState::busy);
    response = co_await run_handler(*match.handler, request);
  } else {
    using namespace asio::experimental::awaitable_operators;
    if (!c.strand) c.strand.emplace(asio::make_strand(c.serving->handlers));
    enter(c.watch, match.run == RouteRun::watch_caller ? ConnectionState::waiting : ConnectionState::busy);
    Notify gone;
    request.caller_gone = &gone;
    request.take_turn = match.share == RouteShare::keyed ? &c.take_turn : nullptr;
    auto answered = co_await (asio::co_spawn(*c.strand, work(c, match, request), asio::use_awaitable) ||
                              watch_for_leaving(c, gone, left));
    request.caller_gone = nullptr;
    request.take_turn = nullptr;
    c.turn.release();
    if (answered.index() == 0) response = std::move(std::get<0>(answered));
  }
  if (request.body.capacity() > http_small_buffer) std::string().swap(request.body);
  co_return response;
}

// Writes the answer; a large one only while the buffer budget has room for it, and its room is
// given back once it has left.
asio::awaitable<boost::system::error_code> write_answer(Connection& c, HttpResponse response, unsigned version,
                                                        bool head, bool keep_alive) {
  if (response.body.size() > http_small_buffer &&
      !c.link.table->take_buffer(c.watch, response.body.size(), c.serving->buffer_budget, Clock::now())) {
    response = text_response(503, "the hub is sending too much at once - try again in a moment");
  }
  const auto ec = co_await send_response(c, response, version, head, keep_alive);
  c.link.table->give_buffers(c.watch);
  co_return ec;
}

// One request of the connection, as read, route, run and write: false when the connection ends
// after it. `drain` tells whether the unread rest of a refused body should be read away before the
// close.
asio::awaitable<bool> serve_request(Connection& c, std::pmr::memory_resource& arena, bool first, bool& drain) {
  RequestParser parser(std::piecewise_construct, std::make_tuple(), std::make_tuple(FieldAllocator(&arena)));
  parser.header_limit(header_limit);
  parser.body_limit(boost::none);  // the limit is applied once the route is known
  switch (co_await read_head(c, parser, first)) {
    case HeadRead::read:
      break;
    case HeadRead::too_large: {
      // Browsers send every cookie of the host, whatever the port: the caller is told why, and the
      // connection closes since the rest of the header is never read.
      const auto refused = text_response(
          431, fmt::format("request header fields too large: at most {} bytes are accepted", header_limit));
      drain = !(co_await send_response(c, refused, 11, false, false));
      co_return false;
    }
    case HeadRead::ended:
      co_return false;
  }

  const auto& header = parser.get();
  const std::string_view target(header.target().data(), header.target().size());
  const std::string_view method(header.method_string().data(), header.method_string().size());
  const auto match = c.serving->router->match(method, target.substr(0, target.find('?')));
  bool keep_alive = parser.keep_alive();

  if (!parser.is_done()) enter(c.watch, ConnectionState::receiving);
  const BodyOutcome body = co_await read_body(c, parser);
  const bool unread = body.too_large || body.failed || body.no_room;
  if (unread) keep_alive = false;  // the rest of it is never read

  auto response = refusal(match, body);
  if (!response) {
    take_request(c, parser, method, target, match.body == RouteBody::read);
    bool left = false;
    response = co_await run_route(c, match, left);
    if (!response) co_return false;
    if (left) keep_alive = false;
  }

  const auto write_ec = co_await write_answer(c, std::move(*response), header.version(), method == "HEAD", keep_alive);
  if (write_ec || !keep_alive) {
    drain = !write_ec && unread;
    co_return false;
  }
  enter(c.watch, ConnectionState::idle);
  co_return true;
}

asio::awaitable<void> serve_session(Admitted admitted, std::shared_ptr<Serving> serving) {
  Connection c(std::move(admitted), std::move(serving));
  c.request.peer = c.link.peer;
  c.take_turn = [&c](std::string member, bool lesser_role) -> asio::awaitable<bool> {
    const auto& peer = c.watch.peer;
    HandlerShare share{RouteShare::keyed, peer.key, peer.place == PeerPlace::this_machine, std::move(member),
                       lesser_role};
    const bool taken = co_await take_turn(c, share);
    co_return taken;
  };
  std::array<std::byte, field_arena_size> arena_room;
  std::pmr::monotonic_buffer_resource arena(arena_room.data(), arena_room.size());
  bool drain = false;
  for (bool more = true, first = true; more; first = false) {
    more = co_await serve_request(c, arena, first, drain);
    arena.release();
    if (c.buffer.size() == 0 && c.buffer.capacity() > idle_buffer_room) c.buffer.shrink_to_fit();
  }
  boost::system::error_code ignored;
  c.socket.shutdown(tcp::socket::shutdown_send, ignored);
  if (drain) co_await drain_unread_body(c);
}

// What a connection closed to make room was doing, for the log.
std::string_view state_text(ConnectionState state) {
  switch (state) {
    case ConnectionState::fresh:
      return "that had sent no request";
    case ConnectionState::idle:
      return "idle between requests";
    case ConnectionState::receiving:
      return "still sending a request body";
    case ConnectionState::sending:
      return "leaving its answer unread";
    case ConnectionState::waiting:
      return "waiting in a long poll";
    case ConnectionState::queued:
      return "waiting for a handler";
    case ConnectionState::busy:
      break;
  }
  return "busy";
}

std::string refusal_text(const std::string& peer, const common::Peer& who, common::AdmissionBound bound,
                         const common::AdmissionLimits& limits) {
  switch (bound) {
    case common::AdmissionBound::per_peer:
      return fmt::format(
          "hub: refusing a connection from {} - it holds {} already, the most one address may, each of them busy", peer,
          who.place == PeerPlace::this_machine ? limits.this_machine.value_or(limits.total) : limits.per_peer);
    case common::AdmissionBound::per_block:
      return fmt::format(
          "hub: refusing a connection from {} - its address block {} holds {} already, the most one block may, each "
          "of them busy",
          peer, who.block, who.kind == common::BlockKind::ipv6 ? limits.per_ipv6_block : limits.per_ipv4_block);
    case common::AdmissionBound::outside_lan:
      return fmt::format(
          "hub: refusing a connection from {} - peers outside the LAN hold {}, the most they may together", peer,
          limits.outside_lan);
    case common::AdmissionBound::total:
    case common::AdmissionBound::none:
      break;
  }
  return fmt::format("hub: refusing a connection from {} - {} are open, the most this hub serves at once", peer,
                     limits.total);
}

PeerPlace default_place(const asio::ip::address& address) {
  return common::is_loopback_address(address) ? PeerPlace::this_machine : PeerPlace::lan;
}

// At most one line a minute.
class OncePerMinute {
 public:
  bool due(Clock::time_point now) {
    if (last_ && now - *last_ < std::chrono::minutes(1)) return false;
    last_ = now;
    return true;
  }

 private:
  std::optional<Clock::time_point> last_;
};

}  // namespace

const std::string_view* HttpHeaders::find(std::string_view name) const {
  for (const auto& [n, v] : fields) {
    if (beast::iequals(n, name)) return &v;
  }
  return nullptr;
}

void HttpHeaders::add(std::string name, std::string value) {
  if (!owned_) owned_ = std::make_shared<std::forward_list<std::string>>();
  const std::string& n = owned_->emplace_front(std::move(name));
  const std::string& v = owned_->emplace_front(std::move(value));
  fields.emplace_back(n, v);
}

HttpResponse text_response(std::uint16_t status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.headers.add_view("Content-Type", "text/plain; charset=utf-8");
  r.body = std::move(body);
  return r;
}

HttpRouter& HttpRouter::route(std::string_view method, std::string_view path, HttpHandler handler, RouteBody body,
                              RouteRun run, RouteShare share) {
  auto& routes = paths_[std::string(path)];
  routes.methods.push_back({std::string(method), std::move(handler), body, run, share});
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
    if (fallback_) return {&fallback_->handler, fallback_->body, fallback_->run, fallback_->share, {}};
    return {nullptr, RouteBody::ignored, RouteRun::own_strand, RouteShare::general, {}};
  }
  const std::string_view wanted = method == "HEAD" ? std::string_view("GET") : method;
  for (const auto& m : it->second.methods) {
    if (m.method == wanted) return {&m.handler, m.body, m.run, m.share, {}};
  }
  return {nullptr, RouteBody::ignored, RouteRun::own_strand, RouteShare::general, it->second.allow};
}

asio::awaitable<std::error_code> serve_http(tcp::acceptor& acceptor, std::shared_ptr<const HttpRouter> router,
                                            HttpServeOptions options) {
  auto executor = acceptor.get_executor();
  asio::io_context* io = nullptr;
  using TrackedIoExecutor =
      decltype(asio::prefer(std::declval<IoExecutor>(), asio::execution::outstanding_work.tracked));
  if (const auto* plain = executor.target<IoExecutor>()) io = &plain->context();
  if (const auto* tracked = executor.target<TrackedIoExecutor>()) io = &tracked->context();
  if (const auto* stranded = executor.target<asio::strand<IoExecutor>>())
    io = &stranded->get_inner_executor().context();
  if (const auto* stranded = executor.target<asio::strand<TrackedIoExecutor>>()) {
    io = &stranded->get_inner_executor().context();
  }
  if (io == nullptr) co_return std::make_error_code(std::errc::operation_not_supported);
  const IoExecutor handlers = io->get_executor();
  // Connections take the run time's connection contexts in turn; without a run time, they stay in
  // the listener's context.
  const auto connection_contexts = connection_contexts_of(executor);
  std::size_t next_context = 0;
  const auto place = options.place ? options.place : default_place;
  // A connection past the open-file limit could not be accepted at all, and the one after it not
  // either while it waited: the total stays within the limit, beside the hub's own files.
  auto limits = options.limits;
  limits.total = common::connections_within_file_limit(limits.total, 256);
  OncePerMinute refusal_logged, eviction_logged;
  auto serving = std::make_shared<Serving>(std::move(router), handlers, options.handlers, options.buffer_budget);
  auto table = std::make_shared<ConnectionTable>();
  common::keep_deadlines(table, handlers);
  // Also when the wait is cancelled: the deadlines are then kept only as long as connections are
  // open.
  struct StopServing {
    ConnectionTable& table;
    ~StopServing() { table.stop_serving(); }
  } stop_serving{*table};
  for (;;) {
    const IoExecutor session_executor =
        connection_contexts.empty() ? handlers
                                    : connection_contexts[next_context++ % connection_contexts.size()]->get_executor();
    auto [ec, socket] = co_await acceptor.async_accept(session_executor, use_tuple);
    if (!ec) {
      boost::system::error_code peer_ec;
      const auto peer = socket.remote_endpoint(peer_ec);
      if (peer_ec) continue;  // gone already
      const auto now = Clock::now();
      const auto address = peer.address().to_string();
      auto entry = std::make_unique<Entry>(socket.native_handle(),
                                           common::describe_peer(peer.address(), place(peer.address())), now);
      const auto verdict = table->admit(*entry, limits, now);
      if (!verdict.admission.admit) {
        if (refusal_logged.due(now)) log_line(refusal_text(address, entry->peer, verdict.admission.bound, limits));
        boost::system::error_code ignored;
        socket.close(ignored);
        continue;
      }
      expires_after(*entry, request_head_timeout, now);
      if (verdict.admission.evict && eviction_logged.due(now)) {
        log_line(fmt::format("hub: closed a connection from {} {} to make room for one from {}", verdict.evicted_peer,
                             state_text(verdict.evicted_state), address));
      }
      boost::system::error_code nodelay_ec;
      socket.set_option(tcp::no_delay(true), nodelay_ec);
      // Each session on a strand of its own: a request races its handler against the caller
      // leaving, and the loser's cancellation must not run beside it on another thread.
      asio::co_spawn(asio::make_strand(session_executor),
                     serve_session(Admitted(std::move(socket), peer, table, std::move(entry)), serving),
                     asio::detached);
      continue;
    }
    if (ec == asio::error::operation_aborted) co_return std::error_code();
    if (!transient_accept_error(ec)) co_return ec;
    asio::steady_timer pause(executor, std::chrono::milliseconds(100));
    co_await pause.async_wait(use_tuple);
  }
}

}  // namespace hub
