#pragma once

// The local HTTP server: an exact-path router and the Beast sessions that serve it, one task per
// connection. Registering a route is one line:
//
//   router.route("GET", "/api/hub/ping", [ctx](const HttpRequest& r) { return route_ping(ctx, r); });

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "common/connection_admission.hpp"
#include "hub/api/handler_shares.hpp"

namespace hub {

namespace asio = boost::asio;

class Notify;

inline constexpr std::size_t http_body_limit = 2'097'152;
// Connections served at once: far more than the whole of a boat's LAN can hold under the shares
// of the admission rule (one address 64, a /24 of the LAN 512, one device's /64 128, this machine
// with the app, the tray and their long polls 256, all peers outside the LAN together 16), so
// that it is reached only by peers of several blocks, and then the heaviest block gives way. A
// connection costs a few kB while it holds no large buffer; the large ones (a body being read, an
// answer being sent, beyond http_small_buffer) count against http_buffer_budget. The total is
// lowered to what the process's open-file limit leaves room for.
inline constexpr common::AdmissionLimits http_connection_limits{.total = 2048,
                                                                .per_peer = 64,
                                                                .per_ipv4_block = 512,
                                                                .per_ipv6_block = 128,
                                                                .outside_lan = 16,
                                                                .this_machine = 256};
inline constexpr std::size_t http_small_buffer = 16 * 1024;
inline constexpr std::size_t http_buffer_budget = 64 * 1024 * 1024;

// Header fields in arrival order; names are matched without regard to case. Each field is a pair
// of views: a request's look into what the server read and stay valid while its handler runs;
// add() keeps its own copy of the text (shared by copies of the headers), add_view() borrows text
// that outlives the headers, such as literals.
struct HttpHeaders {
  using Field = std::pair<std::string_view, std::string_view>;
  std::vector<Field> fields;

  // The first value of `name`, or null.
  const std::string_view* find(std::string_view name) const;
  void add(std::string name, std::string value);
  void add_view(std::string_view name, std::string_view value) { fields.emplace_back(name, value); }

 private:
  std::shared_ptr<std::forward_list<std::string>> owned_;
};

// How a keyed handler takes its turn among the handlers at work once the key has told whose call
// it is (the member's uid, and whether its role is below co-owner); it waits while that member,
// its role or its caller's address has its share at work. False when the caller went away
// meanwhile, or its connection was closed to make room. The turn is held until the handler ends.
using TakeTurn = std::function<asio::awaitable<bool>(std::string member, bool lesser_role)>;

struct HttpRequest {
  std::string method;  // as sent; HEAD reaches the GET handler with "HEAD"
  std::string path;    // the target without its query
  std::string query;   // after "?", empty when none
  HttpHeaders headers;
  std::string body;  // the whole body on routes that read it; empty on the others
  asio::ip::tcp::endpoint peer;
  // Notified once the caller has gone away, for handlers that run apart from the session. Null
  // for those that run in it.
  Notify* caller_gone = nullptr;
  // On RouteShare::keyed routes. Null elsewhere.
  const TakeTurn* take_turn = nullptr;
};

struct HttpResponse {
  std::uint16_t status = 200;
  HttpHeaders headers;  // Content-Length is the server's
  std::string body;
};

// A plain-text response, for the server's own rejections.
HttpResponse text_response(std::uint16_t status, std::string body);

using HttpHandler = std::function<asio::awaitable<HttpResponse>(const HttpRequest&)>;

// Whether a route reads the request body. One that does not gets an empty body, and a body sent
// to it is dropped unread.
enum class RouteBody { read, ignored };

// Where a route's handler runs. Most handlers race waits against each other (a reply against a
// time limit, probes in parallel), and Asio's cancellation between such waits is safe only when
// they share one strand, while the run time serves on several threads: those handlers run on a
// strand of the listener's context, one per connection. A handler that answers without waiting may
// run in the session itself, in the connection's context. A handler that waits for a change on the
// caller's behalf (a long poll) runs on a strand too and takes no turn among the handlers at work;
// its connection meanwhile may be closed to make room for others. While a handler runs on a strand
// the session watches the socket: when the caller goes away, `caller_gone` is notified and a
// handler that waits on the caller's behalf should end.
enum class RouteRun { own_strand, in_session, watch_caller };

class HttpRouter {
 public:
  // Registers `handler` for `method` on `path` (exact, case-sensitive match).
  HttpRouter& route(std::string_view method, std::string_view path, HttpHandler handler,
                    RouteBody body = RouteBody::read, RouteRun run = RouteRun::own_strand,
                    RouteShare share = RouteShare::general);
  // Serves every path that has no route.
  HttpRouter& fallback(HttpHandler handler, RouteBody body = RouteBody::ignored);

  struct Match {
    const HttpHandler* handler = nullptr;  // null: 405 with `allow`
    RouteBody body = RouteBody::ignored;
    RouteRun run = RouteRun::own_strand;
    RouteShare share = RouteShare::general;
    std::string_view allow;  // the router's own text
  };
  // The handler for a request; HEAD on a GET path takes the GET handler.
  Match match(std::string_view method, std::string_view path) const;

 private:
  struct MethodRoute {
    std::string method;
    HttpHandler handler;
    RouteBody body;
    RouteRun run = RouteRun::own_strand;
    RouteShare share = RouteShare::general;
  };
  struct PathRoutes {
    std::vector<MethodRoute> methods;
    std::string allow;  // "GET, HEAD, POST"
  };
  // Looked up by the request's path view, without a copy.
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
  };
  std::unordered_map<std::string, PathRoutes, PathHash, std::equal_to<>> paths_;
  std::optional<MethodRoute> fallback_;
};

struct HttpServeOptions {
  common::AdmissionLimits limits = http_connection_limits;
  HandlerLimits handlers;
  std::size_t buffer_budget = http_buffer_budget;
  // Where a peer is; without it, loopback addresses are this machine and every other is on the LAN.
  std::function<common::PeerPlace(const asio::ip::address&)> place;
};

// Serves `router` on the listener until accepting fails for good; the error it failed with. Each
// connection is served by one task of its own, which alone touches its socket; the connections
// take the run time's connection contexts in turn, or stay in the listener's context outside a run
// time. The listener must belong to an io_context. Cancelling the wait stops accepting; sessions
// still open end with the run time. Each connection accepted is admitted, admitted in place of
// one that is only holding its slot, or closed at once, by the admission rule under the limits
// (a refusal and a connection closed to make room are each logged at most once a minute). The
// first request must have sent its whole head within 10 s of the accept; between requests a
// connection may wait 75 s for the next, whose head must then follow within 10 s. A handler runs
// once its request's shares of the handlers at work leave room (a keyed one: once its key has
// told whose call it is). A body or an answer too large for what is left of the buffer budget,
// once unread answers have been closed to make room, is refused with 503.
asio::awaitable<std::error_code> serve_http(asio::ip::tcp::acceptor& acceptor, std::shared_ptr<const HttpRouter> router,
                                            HttpServeOptions options = {});

}  // namespace hub
