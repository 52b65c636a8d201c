#include "hub/api/linktap_push_route.hpp"

#include <exception>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>

#include "hub/core/hub_log.hpp"
#include "hub/state/hub_context.hpp"
#include "hub/valves/gateway_push.hpp"

namespace hub {

namespace {

// A push task that fails by a bug is logged; the gateway has its answer already.
void log_push_failure(const std::exception_ptr& failed) {
  if (!failed) return;
  try {
    std::rethrow_exception(failed);
  } catch (const std::exception& e) {
    log_line(fmt::format("linktap: a gateway push failed unexpectedly ({})", e.what()));
  } catch (...) {
    log_line("linktap: a gateway push failed unexpectedly");
  }
}

}  // namespace

boost::asio::awaitable<HttpResponse> route_linktap_push(std::shared_ptr<HubContext> ctx, const HttpRequest& request) {
  // The server has bounded the body; the task owns its copy and is not awaited.
  boost::asio::co_spawn(co_await boost::asio::this_coro::executor,
                        accept_gateway_push(std::move(ctx), request.peer.address(), request.body), log_push_failure);
  co_return text_response(200, "ok");
}

}  // namespace hub
