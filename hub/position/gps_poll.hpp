#pragma once

// The position source poll: reads one fix from the configured source (an NMEA feed over TCP or
// UDP, or a Cradlepoint router's GPS), hands it to the anchor watch evaluation, and pauses. It
// polls faster while members watch the live position, while a live-watch lease runs and while the
// watch is armed or the vessel is under way; an NMEA source that stops answering is backed off.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "hub/core/config_records.hpp"
#include "hub/net/lan_http.hpp"
#include "hub/position/gps_poll_rules.hpp"
#include "hub/position/nmea_feed.hpp"
#include "hub/position/nmea_fix.hpp"

namespace hub {

struct PositionContext;

inline constexpr std::chrono::seconds gps_http_timeout{15};

// One source read and what follows it; the loop around it only pauses. Tests drive it poll by
// poll with their own time limits and log.
class GpsPoller {
 public:
  using LogSink = std::function<void(std::string_view)>;

  GpsPoller(PositionContext& ctx, LanHttpClient http, NmeaFeedTiming timing = {}, LogSink log = {});

  // Loads the configuration, reads the source, evaluates a fix; the pause before the next poll.
  boost::asio::awaitable<std::chrono::seconds> poll_once();

  // The pause after a poll, against the position poll's wake-up. A wake-up ends it early, except
  // that a failing NMEA source's back-off is ended only by `wake_gps_poll` (a changed source, a
  // lease, new settings), never by a live-position waiter alone.
  boost::asio::awaitable<void> pause(std::chrono::seconds delay);

 private:
  boost::asio::awaitable<std::expected<NmeaFix, std::string>> read_fix(const GpsConfig& source);
  boost::asio::awaitable<std::chrono::seconds> table_pause(const GpsConfig& source);

  PositionContext& ctx_;
  LanHttpClient http_;
  NmeaFeedTiming timing_;
  LogSink log_;
  GpsPollMemory memory_;
  bool backing_off_ = false;
  std::uint64_t wake_requests_seen_ = 0;  // as the last poll began
};

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> poll_gps_source(std::shared_ptr<PositionContext> ctx);

}  // namespace hub
