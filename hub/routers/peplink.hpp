#pragma once

// The hub's conversation with a Peplink router over its REST API: a sign-in whose session cookie
// the client keeps, GETs of the dot-style paths carrying it, and one renewal when the router says
// the session is lost. What the answers hold is read by peplink_readers.
// The twin of app/web/routers/drivers/peplink.ts for the sign-in: the same answers accepted and
// refused, tested from common/testdata/peplink_sign_in.json.

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "hub/routers/router_client.hpp"

namespace hub {

struct PeplinkAnswer {
  nlohmann::json answer;
};
struct PeplinkSessionLost {};
struct PeplinkFailed {
  std::string sentence;
};
using PeplinkGetOutcome = std::variant<PeplinkAnswer, PeplinkSessionLost, PeplinkFailed>;

// Signs in and keeps the session cookie; the failure sentence otherwise.
boost::asio::awaitable<std::expected<void, std::string>> peplink_sign_in(const PeplinkClient& client);

// One GET of `path` ("/api/…") carrying the kept cookie.
boost::asio::awaitable<PeplinkGetOutcome> peplink_get_json(const PeplinkClient& client, std::string_view path);

// The GET callers use: signs in first when the client never did, and once more when the router
// says the session is lost. The whole answer.
boost::asio::awaitable<std::expected<nlohmann::json, std::string>> ensure_peplink_session(const PeplinkClient& client,
                                                                                          std::string_view path);

// ensure_peplink_session, then the envelope's payload.
boost::asio::awaitable<std::expected<nlohmann::json, std::string>> peplink_get_response(const PeplinkClient& client,
                                                                                        std::string_view path);

}  // namespace hub
