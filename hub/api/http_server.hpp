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

namespace hub {

namespace asio = boost::asio;

class Notify;

inline constexpr std::size_t http_body_limit = 2'097'152;
// Connections served at once, far above what the boat's devices and members' apps open; each may
// hold a body of up to http_body_limit, so together they hold at most 512 MiB. They are shared
// among the peers as the admission rule says: one address on the LAN holds at most 64, all those
// outside it together 16; this machine (the app, the tray and their long polls) is bounded by the
// total alone.
inline constexpr common::AdmissionLimits http_connection_limits{256, 64, 16, std::nullopt};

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

struct HttpRequest {
  std::string method;  // as sent; HEAD reaches the GET handler with "HEAD"
  std::string path;    // the target without its query
  std::string query;   // after "?", empty when none
  HttpHeaders headers;
  std::string body;  // the whole body on routes that read it; empty on the others
  asio::ip::tcp::endpoint peer;
  // On RouteRun::watch_caller routes: notified once the caller has gone away. Null elsewhere.
  Notify* caller_gone = nullptr;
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
// caller's behalf (a long poll) runs on a strand too while the session watches the socket: when the
// caller goes away, `caller_gone` is notified and the handler should end, and its connection
// meanwhile may be closed to make room for others.
enum class RouteRun { own_strand, in_session, watch_caller };

class HttpRouter {
 public:
  // Registers `handler` for `method` on `path` (exact, case-sensitive match).
  HttpRouter& route(std::string_view method, std::string_view path, HttpHandler handler,
                    RouteBody body = RouteBody::read, RouteRun run = RouteRun::own_strand);
  // Serves every path that has no route.
  HttpRouter& fallback(HttpHandler handler, RouteBody body = RouteBody::ignored);

  struct Match {
    const HttpHandler* handler = nullptr;  // null: 405 with `allow`
    RouteBody body = RouteBody::ignored;
    RouteRun run = RouteRun::own_strand;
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
// connection may wait 75 s for the next, whose head must then follow within 10 s.
asio::awaitable<std::error_code> serve_http(asio::ip::tcp::acceptor& acceptor, std::shared_ptr<const HttpRouter> router,
                                            HttpServeOptions options = {});

}  // namespace hub
