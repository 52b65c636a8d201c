#pragma once

// The managed-router poll: in passes, it reads hub.json, polls every due router at the same time,
// then handles each outcome in turn: a failure record with a back-off and a 45-second grace
// window, the reading kept for the local API, the health and uplink kept for the cloud with a
// "modem.measurement" item when the uplink changed (or while a watch lease runs), the router's GPS
// fix handed to the anchor watch, and the "routers:" lines of the log. Between passes it waits
// 5 s, or less when a router command wakes it; with no router to poll it waits for one to come.
//
// Times come from the context's wall clock, so tests drive it pass by pass without waiting.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "hub/core/async_sync.hpp"
#include "hub/core/config_records.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/net/lan_http.hpp"
#include "hub/routers/router_poll_rules.hpp"
#include "hub/routers/router_reading.hpp"

namespace hub {

struct RoutersContext;

inline constexpr auto router_pass_pause = std::chrono::seconds(5);

// One poll of one router: the new reading, the stored one it started from, the router's index in
// the configured list, and the poll's start and end (wall ms).
struct RouterPollResult {
  RouterReading reading;
  std::optional<RouterReading> stored;
  std::size_t index = 0;
  std::int64_t started_ms = 0;
  std::int64_t ended_ms = 0;
};

// Builds the router's client (with its pinned certificate key) and reads its status. Never fails:
// every failure is the new reading's error.
boost::asio::awaitable<RouterPollResult> poll_router_once(RoutersContext& ctx, const LanHttpClient& http,
                                                          const RouterConfig& router,
                                                          std::optional<RouterReading> stored, std::size_t index);

class RouterPoller {
 public:
  using LogSink = std::function<void(std::string_view)>;

  // `http`: the client of every poll (30 s a request in the hub). `log`: log_line when empty.
  RouterPoller(RoutersContext& ctx, LanHttpClient http, LogSink log = {});

  // One pass: the due routers polled concurrently, then each outcome handled in order. Whether
  // any router is there to poll (enabled, with a host).
  boost::asio::awaitable<bool> pass();

  // The wait between passes, against the router poll's wake-up; a wake-up makes every enabled
  // router due at the next pass.
  boost::asio::awaitable<void> pause();

  // The wait while no router is there to poll: until the router poll's wake-up (a router
  // command) or a change of hub.json that `config_seen` sees, with no timer.
  boost::asio::awaitable<void> await_routers(WatchSignal::Subscriber& config_seen);

  const RouterFailure* failure(const std::string& id) const;

 private:
  boost::asio::awaitable<std::vector<std::size_t>> due_routers(const HubConfig& config, bool lease_live);
  boost::asio::awaitable<void> handle(const RouterConfig& router, RouterPollResult result, bool process);
  boost::asio::awaitable<void> prune(const HubConfig& config);
  void log(std::string_view text) const;

  RoutersContext& ctx_;
  LanHttpClient http_;
  LogSink log_;
  std::map<std::string, std::int64_t> last_poll_ms_;
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> wan_counters_;
  std::map<std::string, RouterFailure> failures_;
  std::set<std::string> unread_logged_;
  std::set<std::string> token_warned_;
  bool cross_vendor_ = false;
};

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> poll_routers_loop(std::shared_ptr<RoutersContext> ctx);

}  // namespace hub
