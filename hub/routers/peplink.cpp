/*
 * Runs the HTTP side of a Peplink session: signing in, sending GETs with the kept cookie and
 * renewing a lost session once. A call for a payload passes through the session step, which signs
 * in if nothing is kept yet, sends the GET and hands the answer back for unwrapping. The cookie is
 * shared state behind an asynchronous lock, taken only to read or replace it and not while a
 * request is under way. Failures travel as sentences, while a lost session is an outcome of its
 * own because it leads to another sign-in.
 */
#include "hub/routers/peplink.hpp"

#include <utility>

#include <fmt/format.h>

#include "hub/routers/peplink_readers.hpp"

namespace hub {

namespace asio = boost::asio;

namespace {

// The same two statuses mean refused credentials during a sign-in and a lost session during a GET.
bool sign_in_refusal_status(unsigned status) {
  return status == 401 || status == 403;
}

std::string http_status_sentence(unsigned status) {
  return fmt::format("the router answered HTTP {}", status);
}

}  // namespace

// The session slot starts without a value, which marks a client that has not signed in. It sits
// behind a shared pointer, so copies of the client use the same cookie.
PeplinkClient peplink_client(const LanHttpClient& http, const RouterClientArgs& args) {
  return PeplinkClient{
      router_endpoint(args.host, args.port, RestScheme::https_unless_80),
      router_user_name(args.username),
      std::string(args.password),
      http,
      args.trust,
      std::make_shared<AsyncMutexed<std::optional<std::string>>>(),
  };
}

asio::awaitable<std::expected<void, std::string>> peplink_sign_in(const PeplinkClient& client) {
  // Members in byte order of their names, as every object the hub writes.
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["password"] = client.password;
  body["username"] = client.username;
  LanHttpRequest request;
  request.method = "POST";
  request.url = router_url(client.endpoint, "/api/login");
  request.headers = {{"Content-Type", "application/json"}};
  // The replace handler substitutes invalid UTF-8 in the name or password, where the default
  // handler would throw out of the coroutine.
  request.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  auto answer = co_await router_exchange(client.http, client.endpoint, client.trust, std::move(request));
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  if (sign_in_refusal_status(answer->status)) co_return std::unexpected(std::string(router_sign_in_refused));
  if (answer->status < 200 || answer->status > 299) co_return std::unexpected(http_status_sentence(answer->status));
  // The cookie is taken from the headers now but stored only once the body is accepted, so a
  // refused sign-in leaves the earlier one in place.
  auto cookie = peplink_cookie_text(answer->header_values("Set-Cookie"));
  const auto json = parse_router_answer(answer->body);
  if (json.is_discarded()) co_return std::unexpected("the router did not answer with JSON");
  // A 2xx status is not enough, since the envelope in the body can still report a failure.
  if (const auto unwrapped = unwrap_peplink_answer(json); !unwrapped) {
    co_return std::unexpected(fmt::format("the router refused the sign-in — {}", unwrapped.failure));
  }
  // An empty cookie text is stored too: it counts as signed in, and later GETs then carry no
  // Cookie header.
  auto slot = co_await client.session->lock();
  *slot = std::move(cookie);
  co_return std::expected<void, std::string>{};
}

asio::awaitable<PeplinkGetOutcome> peplink_get_json(const PeplinkClient& client, std::string_view path) {
  LanHttpRequest request;
  request.url = router_url(client.endpoint, path);
  {
    // The block ends before the request is sent, so a slow router does not keep other users of the
    // session waiting for the lock.
    auto slot = co_await client.session->lock();
    if (*slot && !(*slot)->empty()) request.headers.push_back({"Cookie", **slot});
  }
  auto answer = co_await router_exchange(client.http, client.endpoint, client.trust, std::move(request));
  if (!answer) co_return PeplinkFailed{std::move(answer.error())};
  if (sign_in_refusal_status(answer->status)) co_return PeplinkSessionLost{};
  if (answer->status < 200 || answer->status > 299) co_return PeplinkFailed{http_status_sentence(answer->status)};
  auto json = parse_router_answer(answer->body);
  if (json.is_discarded()) co_return PeplinkFailed{"the router did not answer with JSON"};
  // A lost session can also arrive inside a 2xx answer. Other failures in the envelope are
  // returned as an answer, for the caller to judge.
  if (peplink_answer_status(json)) co_return PeplinkSessionLost{};
  co_return PeplinkAnswer{std::move(json)};
}

asio::awaitable<std::expected<nlohmann::json, std::string>> ensure_peplink_session(const PeplinkClient& client,
                                                                                   std::string_view path) {
  bool signed_in = false;
  {
    auto slot = co_await client.session->lock();
    signed_in = slot->has_value();
  }
  if (!signed_in) {
    if (auto done = co_await peplink_sign_in(client); !done) co_return std::unexpected(std::move(done.error()));
  }
  // The first pass may end in a lost session and a new sign-in, and the second sends the GET
  // again. If that is lost too, the loop stops before a sign-in that no GET would follow, and the
  // caller gets the refusal sentence.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto outcome = co_await peplink_get_json(client, path);
    if (auto* answer = std::get_if<PeplinkAnswer>(&outcome)) co_return std::move(answer->answer);
    if (auto* failed = std::get_if<PeplinkFailed>(&outcome)) co_return std::unexpected(std::move(failed->sentence));
    if (attempt == 1) break;
    // The answer that reported the lost session is dropped; one fresh sign-in, one more GET.
    if (auto done = co_await peplink_sign_in(client); !done) co_return std::unexpected(std::move(done.error()));
  }
  co_return std::unexpected(std::string(router_sign_in_refused));
}

asio::awaitable<std::expected<nlohmann::json, std::string>> peplink_get_response(const PeplinkClient& client,
                                                                                 std::string_view path) {
  auto answer = co_await ensure_peplink_session(client, path);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  // The payload pointer leads into `answer`, which therefore has to live until the payload is
  // copied into the result.
  const auto unwrapped = unwrap_peplink_answer(*answer);
  if (!unwrapped) co_return std::unexpected(unwrapped.failure);
  co_return *unwrapped.payload;
}

}  // namespace hub
