#pragma once

// GET /api/hub/gps/live: the latest position fix as a long poll over the position revision. The
// caller names the revision it has (`since`) and how long it will wait (`wait`, at most 25 s);
// while it waits it counts as a live listener, which makes the position sources poll faster.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "hub/api/http_server.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/position/position_live.hpp"

namespace hub {

struct HubContext;

inline constexpr std::uint64_t gps_live_default_wait_secs = 25;
inline constexpr std::uint64_t gps_live_max_wait_secs = 25;

// An unsigned 64-bit decimal: an optional "+", then ASCII digits only; anything else is none.
std::optional<std::uint64_t> parse_poll_number(std::string_view text);

struct LongPollQuery {
  std::optional<std::uint64_t> since;
  std::optional<std::uint64_t> wait;
};

// The `since` and `wait` members of a query string (percent-decoded, names matched exactly, the
// last of a repeated name counting); none when the text is no list of name-value pairs.
std::optional<LongPollQuery> read_long_poll_query(std::string_view query);

// The wait asked for, or `default_secs`, lowered to `cap_secs`.
std::chrono::seconds long_poll_wait(std::optional<std::uint64_t> wait, std::uint64_t default_secs,
                                    std::uint64_t cap_secs);

// The wait rule of the long polls: subscribes, reads the revision C, and when `since` equals C
// and `wait` is above zero calls `before_wait` and waits once for a rise, the end of `wait` or the
// caller going away (`caller_gone`, when given). The revision after that. A rise between the
// subscription and the reading ends the wait at once.
boost::asio::awaitable<std::uint64_t> wait_for_revision(WatchSignal& signal, std::optional<std::uint64_t> since,
                                                        std::chrono::steady_clock::duration wait,
                                                        std::function<void()> before_wait,
                                                        Notify* caller_gone = nullptr);

// The reply: the live fix with its age at `now_ms`, or {"fix":null,"seq":…,"state":"unarmed"}.
// Objects keep their members in name order; non-finite numbers are null.
nlohmann::json live_position_json(std::uint64_t seq, const std::optional<LiveFix>& live, std::int64_t now_ms);

// Ends its wait early when `caller_gone` (if given) is notified; the listener count is given back
// however the request ends.
boost::asio::awaitable<HttpResponse> route_gps_live(HubContext& ctx, const HttpHeaders& headers, std::string_view query,
                                                    Notify* caller_gone = nullptr);

}  // namespace hub
