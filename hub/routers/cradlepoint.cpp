/*
 * Sends reads, writes, reboots and GPS switching to a Cradlepoint router and turns each answer
 * into a JSON payload or an error sentence. GET and PUT build a request and hand it to one shared
 * exchange, which adds the credentials, awaits the router and passes the answer to
 * cradlepoint_send. Reboot and the GPS calls are thin layers over GET and PUT, so they report the
 * same failures.
 */
#include "hub/routers/cradlepoint.hpp"

#include <utility>

#include <fmt/format.h>

#include "hub/net/form_urlencoded.hpp"
#include "hub/routers/cradlepoint_readers.hpp"

namespace hub {

namespace asio = boost::asio;

namespace {

constexpr std::string_view gps_switch_path = "/api/config/system/gps/enabled";

// A transport failure is passed on in its own words; a received answer is judged by
// cradlepoint_send. The client is held by reference across the await, so it must outlive the call.
asio::awaitable<std::expected<nlohmann::json, std::string>> exchange(const CradlepointClient& client,
                                                                     LanHttpRequest request) {
  request.basic_auth = BasicAuth{client.username, client.password};
  auto answer = co_await router_exchange(client.http, client.endpoint, client.trust, std::move(request));
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return cradlepoint_send(*answer);
}

}  // namespace

CradlepointClient cradlepoint_client(const LanHttpClient& http, const RouterClientArgs& args) {
  return CradlepointClient{
      router_endpoint(args.host, args.port, RestScheme::http_unless_443),
      router_user_name(args.username),
      std::string(args.password),
      http,
      args.trust,
  };
}

std::expected<nlohmann::json, std::string> cradlepoint_send(const LanHttpResponse& answer) {
  // Comes before the general status check so that refused credentials get their own sentence
  // instead of an HTTP number.
  if (answer.status == 401 || answer.status == 403) return std::unexpected(std::string(router_sign_in_refused));
  if (answer.status < 200 || answer.status > 299) {
    return std::unexpected(fmt::format("the router answered HTTP {}", answer.status));
  }
  const auto json = parse_router_answer(answer.body);
  if (json.is_discarded()) return std::unexpected("the router did not answer with JSON");
  const auto unwrapped = unwrap_cradlepoint_answer(json);
  if (!unwrapped) return std::unexpected(unwrapped.failure);
  // Copies the payload, because the pointer leads into the local parsed answer.
  return *unwrapped.payload;
}

// The path is a view read only once the coroutine runs, so its text must last until then.
asio::awaitable<std::expected<nlohmann::json, std::string>> cradlepoint_get(const CradlepointClient& client,
                                                                            std::string_view path) {
  LanHttpRequest request;
  request.url = router_url(client.endpoint, path);
  co_return co_await exchange(client, std::move(request));
}

asio::awaitable<std::expected<nlohmann::json, std::string>> cradlepoint_put(const CradlepointClient& client,
                                                                            std::string_view path,
                                                                            const nlohmann::json& value) {
  LanHttpRequest request;
  request.method = "PUT";
  request.url = router_url(client.endpoint, path);
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  // The value is sent as JSON text inside a form field: `true` becomes data=true. Invalid UTF-8 is
  // replaced, where the default dump would throw.
  request.body = form_urlencoded({{"data", value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)}});
  co_return co_await exchange(client, std::move(request));
}

// Success means a 2xx answer whose envelope reports no failure; the payload is dropped.
asio::awaitable<std::expected<void, std::string>> cradlepoint_reboot(const CradlepointClient& client) {
  nlohmann::json reboot = nlohmann::json::object();  // built before the await: g++ 12 cannot braced-init there
  reboot["reboot"] = true;
  auto done = co_await cradlepoint_put(client, "/api/control/system", reboot);
  if (!done) co_return std::unexpected(std::move(done.error()));
  co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<void, std::string>> cradlepoint_set_gps(const CradlepointClient& client, bool on) {
  // Parentheses matter here: braces could build the one-element array [true] instead of the
  // boolean.
  const nlohmann::json value(on);
  auto done = co_await cradlepoint_put(client, gps_switch_path, value);
  if (!done) co_return std::unexpected(std::move(done.error()));
  co_return std::expected<void, std::string>{};
}

// Folds a failed request and a non-boolean payload into none, so the caller cannot tell them
// apart.
asio::awaitable<std::optional<bool>> cradlepoint_gps_switch(const CradlepointClient& client) {
  const auto answer = co_await cradlepoint_get(client, gps_switch_path);
  if (!answer || !answer->is_boolean()) co_return std::nullopt;
  co_return answer->get<bool>();
}

}  // namespace hub
