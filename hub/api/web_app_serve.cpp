#include "hub/api/web_app_serve.hpp"

#include <utility>

#include "hub/api/console_page.hpp"
#include "hub/api/web_app_route.hpp"
#include "hub/core/runtime.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {

HttpResponse page_response(PageReply reply) {
  HttpResponse response;
  response.status = reply.status;
  response.headers.add("Content-Type", std::string(reply.content_type));
  if (reply.cache_control) response.headers.add("Cache-Control", std::string(*reply.cache_control));
  // The pages keep the member key: no other site may frame them, a file is never taken for
  // another kind than it is served as, and the hub's address goes to no site they link to.
  response.headers.add_view("X-Frame-Options", "DENY");
  response.headers.add_view("X-Content-Type-Options", "nosniff");
  response.headers.add_view("Referrer-Policy", "no-referrer");
  response.body = std::move(reply.body);
  return response;
}

HttpResponse route_console_response() {
  return page_response(route_console());
}

asio::awaitable<HttpResponse> route_web_app(HubContext& ctx, const HttpRequest& request) {
  if (ctx.web_ui_disabled.load()) co_return page_response(web_ui_off_reply());
  std::optional<InstalledWebApp> app;
  {
    // Held only while the record is copied, never across the file read.
    auto installed = co_await ctx.web_version.read();
    app = *installed;
  }
  if (!app) co_return page_response(web_app_not_installed_reply());

  // Files are read on the run time's blocking pool, off the serving threads; its shutdown waits
  // for a read in flight. Without a blocking pool the file cannot be read.
  auto* pool = blocking_pool_of(co_await asio::this_coro::executor);
  if (pool == nullptr) co_return page_response(web_file_unreadable_reply());
  // A named job, not a temporary lambda: g++ 12 destroys a temporary argument of an awaited
  // coroutine call twice.
  auto job = [app = std::move(app), path = request.path] { return web_app_reply(app, path); };
  PageReply reply = co_await run_blocking(*pool, std::move(job));
  co_return page_response(std::move(reply));
}

}  // namespace hub
