#include "hub/api/linktap_push_route.hpp"

#include <exception>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>

#include "common/utf8_text.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/state/hub_context.hpp"
#include "hub/valves/linktap_push.hpp"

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
  // The sender first, by what the hub knows of its gateway (nothing is looked up for a push): only
  // the gateway's push is copied, into a task that is not awaited.
  if (push_from_gateway(*ctx, request.peer.address())) {
    const auto executor = co_await boost::asio::this_coro::executor;
    std::string body = common::decode_utf8_lossy(request.body);
    boost::asio::co_spawn(executor, gateway_status_task(std::move(body), std::move(ctx)), log_push_failure);
  }
  co_return text_response(200, "ok");
}

}  // namespace hub
