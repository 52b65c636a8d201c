/*
 * Builds the hub's router and holds the entry that keyed calls pass through. Each endpoint of the
 * dispatcher's table becomes a route that checks the member key, waits for a turn if the server
 * hands one over, and then dispatches. The other routes are added by hand and call their own
 * functions, with run and share settings that fit how they wait and who calls them. Whatever
 * matches no path goes to the web app. The handlers that need the context hold a shared pointer to
 * it, so it lives as long as the router does.
 */
#include "hub/api/route_table.hpp"

#include <utility>

#include "hub/api/api_reply.hpp"
#include "hub/api/dispatcher.hpp"
#include "hub/api/linktap_push_route.hpp"
#include "hub/api/live_position.hpp"
#include "hub/api/member_keys.hpp"
#include "hub/api/setup_gate.hpp"
#include "hub/api/shelly_route.hpp"
#include "hub/api/valve_routes.hpp"
#include "hub/api/web_app_serve.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {
namespace {

using Ctx = std::shared_ptr<HubContext>;

// A keyed route: its own method and path text, whatever the request said; the query is never
// passed on, and a bodyless route passes an empty body.
HttpHandler keyed(Ctx ctx, std::string method, std::string path, RouteBody body) {
  // The captures live in this closure and not in the coroutine's frame, so the stored handler has
  // to outlive every call it has started.
  return [ctx = std::move(ctx), method = std::move(method), path = std::move(path),
          body](const HttpRequest& request) -> boost::asio::awaitable<HttpResponse> {
    // Static, so the reference handed down stays valid while the call is suspended.
    static const std::string no_body;
    co_return co_await handle_api_request(*ctx, request.headers, method, path,
                                          body == RouteBody::read ? request.body : no_body, request.take_turn);
  };
}

}  // namespace

boost::asio::awaitable<HttpResponse> handle_api_request(HubContext& ctx, const HttpHeaders& headers,
                                                        std::string_view method, std::string_view path,
                                                        const std::string& body, const TakeTurn* take_turn) {
  // The key comes before the turn: a caller without a known key takes no place among the calls at
  // work, and the turn is counted under the uid found here.
  const auto member = co_await authenticate_member_key(ctx, headers);
  if (!member) co_return api_reply_response(api_error_reply(401, "missing or unknown API key"));
  // Without a `take_turn` the call is dispatched at once.
  if (take_turn != nullptr) {
    // Roles below a co-owner share one bound of keyed calls at work, so that they never hold what
    // an owner's or a co-owner's call needs.
    const bool taken = co_await (*take_turn)(member->uid, !role_is_owner_or_coowner(member->role));
    if (!taken) co_return HttpResponse{};  // the caller has gone
  }
  auto reply = co_await dispatch_hub_endpoint(ctx, *member, method, path, body);
  co_return api_reply_response(std::move(reply));
}

std::shared_ptr<HttpRouter> build_hub_router(Ctx ctx) {
  auto router = std::make_shared<HttpRouter>();
  auto& r = *router;
  constexpr auto read = RouteBody::read;
  constexpr auto ignored = RouteBody::ignored;
  // Method and path are copied into each handler, and `e.body` is given twice: to the handler,
  // which picks the body to pass on, and to the router.
  for (const auto& e : hub_endpoints()) {
    r.route(e.method, e.path, keyed(ctx, e.method, e.path, e.body), e.body, RouteRun::own_strand, RouteShare::keyed);
  }

  r.route(
      "GET", "/console",
      [](const HttpRequest&) -> boost::asio::awaitable<HttpResponse> { co_return route_console_response(); }, ignored);
  // Not wrapped by keyed(), as it needs what that leaves out: the query, and `caller_gone` to end
  // a long wait when the client leaves.
  r.route(
      "GET", "/api/hub/gps/live",
      [ctx](const HttpRequest& request) -> boost::asio::awaitable<HttpResponse> {
        co_return co_await route_gps_live(*ctx, request.headers, request.query, request.caller_gone);
      },
      ignored, RouteRun::watch_caller);
  r.route(
      "GET", "/api/hub/linktap/state",
      [ctx](const HttpRequest& request) -> boost::asio::awaitable<HttpResponse> {
        co_return co_await route_linktap_state(*ctx, request.headers, request.query, request.caller_gone);
      },
      ignored, RouteRun::watch_caller);
  // Takes the shared pointer itself and not a reference to the context, so the route can share in
  // owning it.
  r.route(
      "POST", "/api/hub/linktap/push",
      [ctx](const HttpRequest& request) -> boost::asio::awaitable<HttpResponse> {
        co_return co_await route_linktap_push(ctx, request);
      },
      read, RouteRun::own_strand, RouteShare::device);
  // The sensors' webhook: the report is in the query; a POST's body is dropped unread.
  const HttpHandler shelly = [ctx](const HttpRequest& request) { return route_shelly(ctx, request); };
  // One handler under both methods, so a report is treated alike whichever way it is sent.
  r.route("GET", "/api/hub/shelly", shelly, ignored, RouteRun::own_strand, RouteShare::device);
  r.route("POST", "/api/hub/shelly", shelly, ignored, RouteRun::own_strand, RouteShare::device);
  // Answers without awaiting anything, so it can run in the session itself without holding it up.
  r.route(
      "GET", "/api/hub/ping",
      [ctx](const HttpRequest&) -> boost::asio::awaitable<HttpResponse> {
        co_return api_reply_response(route_ping(*ctx));
      },
      ignored, RouteRun::in_session);
  r.route(
      "GET", "/api/hub/identity",
      [ctx](const HttpRequest& request) -> boost::asio::awaitable<HttpResponse> {
        co_return api_reply_response(co_await route_identity(*ctx, request));
      },
      ignored);
  r.route(
      "POST", "/api/hub/bootstrap",
      [ctx](const HttpRequest& request) -> boost::asio::awaitable<HttpResponse> {
        co_return api_reply_response(co_await route_bootstrap(*ctx, request));
      },
      read);
  // Reached only when the path is unknown; a known path with a wrong method is answered 405 by the
  // router.
  r.fallback([ctx](const HttpRequest& request) { return route_web_app(*ctx, request); });
  return router;
}

}  // namespace hub
