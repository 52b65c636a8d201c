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
#include <boost/asio/io_context.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>

#include "hub/core/hub_log.hpp"
#include "hub/core/runtime.hpp"
#include "hub/core/use_tuple.hpp"

namespace hub {
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

// Sessions run on the io_context's own executor type: no type-erased executor copied per
// operation, and no strand, since one coroutine alone uses a connection's socket.
using IoExecutor = asio::io_context::executor_type;
using Socket = asio::basic_stream_socket<tcp, IoExecutor>;
using Clock = std::chrono::steady_clock;

// A keep-alive connection may sit idle this long between requests; a request's header and body
// must arrive, and a response must leave, within the same time each.
constexpr auto idle_timeout = std::chrono::seconds(75);
constexpr auto transfer_timeout = std::chrono::seconds(30);
constexpr std::size_t header_limit = 16 * 1024;

// A request's header fields live in an arena of their connection, emptied after each request.
using FieldAllocator = std::pmr::polymorphic_allocator<char>;
using RequestParser = http::request_parser<http::string_body, FieldAllocator>;
constexpr std::size_t field_arena_size = 2048;

bool transient_accept_error(const boost::system::error_code& ec) {
  using namespace boost::system::errc;
  return ec == too_many_files_open || ec == too_many_files_open_in_system || ec == no_buffer_space ||
         ec == not_enough_memory || ec == connection_aborted || ec == interrupted;
}

// The time limits of all connections of one server. Each session publishes its current deadline;
// one sweep a second shuts down the sockets past theirs, which ends their pending read or write,
// and each session then closes its own socket. Setting a limit is one store, where a timer per
// connection would be re-armed on every read and write, and would race the session without a
// strand.
class Deadlines {
 public:
  struct Entry {
    explicit Entry(int socket_fd) : fd(socket_fd) {}
    const int fd;
    std::atomic<Clock::rep> deadline{0};  // 0: none
    std::size_t index = 0;                // place in the list, kept under the lock
  };

  void watch(Entry& entry) {
    const std::lock_guard lock(mutex_);
    entry.index = entries_.size();
    entries_.push_back(&entry);
  }
  // Before the socket closes: the sweep never touches a descriptor that may be reused.
  void unwatch(Entry& entry) {
    const std::lock_guard lock(mutex_);
    Entry* last = entries_.back();
    entries_[entry.index] = last;
    last->index = entry.index;
    entries_.pop_back();
  }
  void sweep(Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    for (Entry* entry : entries_) {
      const auto deadline = entry->deadline.load(std::memory_order_relaxed);
      if (deadline != 0 && deadline <= now.time_since_epoch().count()) {
        ::shutdown(entry->fd, SHUT_RDWR);
        entry->deadline.store(0, std::memory_order_relaxed);
      }
    }
  }
  void stop_serving() {
    const std::lock_guard lock(mutex_);
    serving_ = false;
  }
  // The sweep is needed while the server accepts or any of its connections is open.
  bool needed() {
    const std::lock_guard lock(mutex_);
    return serving_ || !entries_.empty();
  }

 private:
  std::mutex mutex_;
  std::vector<Entry*> entries_;
  bool serving_ = true;
};

void expires_after(Deadlines::Entry& entry, Clock::duration limit) {
  entry.deadline.store((Clock::now() + limit).time_since_epoch().count(), std::memory_order_relaxed);
}

void expires_never(Deadlines::Entry& entry) {
  entry.deadline.store(0, std::memory_order_relaxed);
}

asio::awaitable<void> sweep_deadlines(std::shared_ptr<Deadlines> deadlines) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (deadlines->needed()) {
    timer.expires_after(std::chrono::seconds(1));
    co_await timer.async_wait(use_tuple);
    deadlines->sweep(Clock::now());
  }
}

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

// What one connection keeps from request to request.
struct Connection {
  explicit Connection(Socket s) : socket(std::move(s)), watch(socket.native_handle()) {}
  Socket socket;
  Deadlines::Entry watch;
  beast::flat_buffer buffer;
  std::string head;
  HttpRequest request;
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
};

// Reads the rest of the request (its body) up to the limit. A body declared larger than the
// limit is not read at all.
asio::awaitable<BodyOutcome> read_body(Connection& c, RequestParser& parser) {
  BodyOutcome outcome;
  if (parser.is_done()) co_return outcome;
  if (const auto length = parser.content_length(); length && *length > http_body_limit) {
    outcome.too_large = true;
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

// One request of the connection: false when the connection ends after it. `drain` tells whether
// the unread rest of a refused body should be read away before the close.
asio::awaitable<bool> serve_request(Connection& c, const HttpRouter& router, const IoExecutor& handlers,
                                    std::pmr::memory_resource& arena, bool& drain) {
  RequestParser parser(std::piecewise_construct, std::make_tuple(), std::make_tuple(FieldAllocator(&arena)));
  parser.header_limit(header_limit);
  parser.body_limit(boost::none);  // the limit is applied once the route is known
  expires_after(c.watch, idle_timeout);
  auto [read_ec, read_n] = co_await http::async_read_header(c.socket, c.buffer, parser, use_tuple);
  if (read_ec == http::error::header_limit) {
    // Browsers send every cookie of the host, whatever the port: the caller is told why, and the
    // connection closes since the rest of the header is never read.
    const auto refusal = text_response(431, "request header fields too large: at most 16384 bytes are accepted");
    drain = !(co_await send_response(c, refusal, 11, false, false));
    co_return false;
  }
  if (read_ec) co_return false;  // closed, timed out or not HTTP

  const auto& header = parser.get();
  const std::string_view target(header.target().data(), header.target().size());
  const auto question = target.find('?');
  const std::string_view method(header.method_string().data(), header.method_string().size());
  const std::string_view path = target.substr(0, question);
  const auto match = router.match(method, path);
  bool keep_alive = parser.keep_alive();

  const BodyOutcome body = co_await read_body(c, parser);
  if (body.too_large || body.failed) keep_alive = false;  // the rest of it is never read

  HttpResponse response;
  const bool reads_body = match.handler != nullptr && match.body == RouteBody::read;
  if (match.handler == nullptr) {
    response = empty_response(405);
    response.headers.add_view("Allow", match.allow);
  } else if (reads_body && body.too_large) {
    response = text_response(413, "request body too large: at most 2097152 bytes are accepted");
  } else if (reads_body && body.failed) {
    response = text_response(400, "the request body could not be read");
  } else {
    // The request's texts keep their room from the connection's earlier requests; its header
    // fields are views of the parser's, which outlives the handler.
    HttpRequest& request = c.request;
    request.method.assign(method);
    request.path.assign(path);
    request.query.assign(question == std::string_view::npos ? std::string_view() : target.substr(question + 1));
    request.headers.fields.clear();
    for (const auto& field : header) {
      const auto name = field.name_string();
      const auto value = field.value();
      request.headers.add_view({name.data(), name.size()}, {value.data(), value.size()});
    }
    request.body.clear();
    if (reads_body) request.body = std::move(parser.get().body());
    expires_never(c.watch);  // long polls and slow device calls decide their own time
    if (match.run == RouteRun::in_session) {
      response = co_await run_handler(*match.handler, request);
    } else {
      if (!c.strand) c.strand.emplace(asio::make_strand(handlers));
      response = co_await asio::co_spawn(*c.strand, run_handler(*match.handler, request), asio::use_awaitable);
    }
  }

  const bool head = method == "HEAD";
  const auto write_ec = co_await send_response(c, response, header.version(), head, keep_alive);
  if (write_ec || !keep_alive) {
    drain = !write_ec && body.too_large;
    co_return false;
  }
  co_return true;
}

// The connections a server has open, counted from their accept to the end of their session.
using OpenCount = std::atomic<std::size_t>;

asio::awaitable<void> serve_session(Socket socket, std::shared_ptr<const HttpRouter> router,
                                    std::shared_ptr<Deadlines> deadlines, IoExecutor handlers,
                                    std::shared_ptr<OpenCount> open) {
  // Also when the run time drops the session at a suspension.
  struct Counted {
    OpenCount& open;
    ~Counted() { open.fetch_sub(1); }
  } counted{*open};
  Connection c(std::move(socket));
  boost::system::error_code peer_ec;
  c.request.peer = c.socket.remote_endpoint(peer_ec);
  deadlines->watch(c.watch);
  // Left before the socket closes, also when the run time drops the session at a suspension.
  struct Unwatch {
    Deadlines& deadlines;
    Deadlines::Entry& entry;
    ~Unwatch() { deadlines.unwatch(entry); }
  } unwatch{*deadlines, c.watch};

  std::array<std::byte, field_arena_size> arena_room;
  std::pmr::monotonic_buffer_resource arena(arena_room.data(), arena_room.size());
  bool drain = false;
  for (bool more = true; more;) {
    more = co_await serve_request(c, *router, handlers, arena, drain);
    arena.release();
  }
  boost::system::error_code ignored;
  c.socket.shutdown(tcp::socket::shutdown_send, ignored);
  if (drain) co_await drain_unread_body(c);
}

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
                              RouteRun run) {
  auto& routes = paths_[std::string(path)];
  routes.methods.push_back({std::string(method), std::move(handler), body, run});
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
    if (fallback_) return {&fallback_->handler, fallback_->body, fallback_->run, {}};
    return {nullptr, RouteBody::ignored, RouteRun::own_strand, {}};
  }
  const std::string_view wanted = method == "HEAD" ? std::string_view("GET") : method;
  for (const auto& m : it->second.methods) {
    if (m.method == wanted) return {&m.handler, m.body, m.run, {}};
  }
  return {nullptr, RouteBody::ignored, RouteRun::own_strand, it->second.allow};
}

asio::awaitable<std::error_code> serve_http(tcp::acceptor& acceptor, std::shared_ptr<const HttpRouter> router) {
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
  auto open = std::make_shared<OpenCount>(0);
  std::optional<Clock::time_point> refusal_logged;
  auto deadlines = std::make_shared<Deadlines>();
  asio::co_spawn(handlers, sweep_deadlines(deadlines), asio::detached);
  // Also when the wait is cancelled: the sweep then lasts only as long as the open connections.
  struct StopServing {
    Deadlines& deadlines;
    ~StopServing() { deadlines.stop_serving(); }
  } stop_serving{*deadlines};
  for (;;) {
    const IoExecutor session_executor =
        connection_contexts.empty() ? handlers
                                    : connection_contexts[next_context++ % connection_contexts.size()]->get_executor();
    auto [ec, socket] = co_await acceptor.async_accept(session_executor, use_tuple);
    if (!ec && open->load() >= http_connection_limit) {
      // Each connection may come to hold a whole request body: beyond the cap, a new one is closed
      // at once, and said so at most once a minute.
      const auto now = Clock::now();
      if (!refusal_logged || now - *refusal_logged >= std::chrono::minutes(1)) {
        refusal_logged = now;
        boost::system::error_code peer_ec;
        const auto peer = socket.remote_endpoint(peer_ec);
        log_line(fmt::format("hub: refusing a connection from {} - {} are open, the most this hub serves at once",
                             peer_ec ? std::string("an unknown peer") : peer.address().to_string(),
                             http_connection_limit));
      }
      boost::system::error_code ignored;
      socket.close(ignored);
      continue;
    }
    if (!ec) {
      boost::system::error_code nodelay_ec;
      socket.set_option(tcp::no_delay(true), nodelay_ec);
      open->fetch_add(1);
      asio::co_spawn(session_executor, serve_session(std::move(socket), router, deadlines, handlers, open),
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
