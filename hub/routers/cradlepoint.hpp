#pragma once

// The hub's requests to a Cradlepoint router's REST API: HTTP Basic credentials on every request
// (no sign-in, no cookie), GET of a path, PUT of a value as the form field `data`, and the answer
// envelope unwrapped into its payload or one sentence. What the payloads hold is read by
// cradlepoint_readers.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "hub/routers/router_client.hpp"

namespace hub {

// The payload of a 2xx answer, or the sentence (a 401 or 403 is the sign-in refusal, unread).
std::expected<nlohmann::json, std::string> cradlepoint_send(const LanHttpResponse& answer);

boost::asio::awaitable<std::expected<nlohmann::json, std::string>> cradlepoint_get(const CradlepointClient& client,
                                                                                   std::string_view path);
boost::asio::awaitable<std::expected<nlohmann::json, std::string>> cradlepoint_put(const CradlepointClient& client,
                                                                                   std::string_view path,
                                                                                   const nlohmann::json& value);

boost::asio::awaitable<std::expected<void, std::string>> cradlepoint_reboot(const CradlepointClient& client);
boost::asio::awaitable<std::expected<void, std::string>> cradlepoint_set_gps(const CradlepointClient& client, bool on);
// The GPS switch, or none when the router's answer is not a boolean or the request failed.
boost::asio::awaitable<std::optional<bool>> cradlepoint_gps_switch(const CradlepointClient& client);

}  // namespace hub
