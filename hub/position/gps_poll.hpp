#pragma once

// The position source poll: reads one fix from the configured source (an NMEA feed over TCP or
// UDP, or a Cradlepoint router's GPS), hands it to the anchor watch evaluation, and pauses. It
// polls faster while a live-watch lease runs and while the watch is armed or the vessel is under
// way; an NMEA source that stops answering is backed off. While members watch the live position,
// an NMEA feed is held open instead and every fix is shown as it comes, the watch counting them at
// the watched pace; another kind is asked at its fastest pace.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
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

  // Loads the configuration, reads the source, evaluates a fix; the pause before the next poll (0
  // while the feed is held open: the next fix is read at once).
  boost::asio::awaitable<std::chrono::seconds> poll_once();

  // The pause after a poll, against the position poll's wake-up. `wake_gps_poll` (a changed
  // source, a lease, new settings) ends it early. A live-position waiter's wake-up alone ends a
  // pause longer than the pace of a watched source, so that the pace starts at once, and the pause
  // of a feed that could be held but closed after its fix; never a failing NMEA source's back-off.
  boost::asio::awaitable<void> pause(std::chrono::seconds delay);

  // Whether the feed is held open now.
  bool holding() const { return held_address_.has_value(); }

 private:
  boost::asio::awaitable<std::expected<NmeaFix, std::string>> read_fix(const GpsConfig& source);
  boost::asio::awaitable<std::chrono::seconds> table_pause(const GpsConfig& source);
  // The pause of a source of this kind while members watch the live position.
  std::chrono::seconds watched_pace(const GpsConfig& source) const;
  void release_feed();

  PositionContext& ctx_;
  LanHttpClient http_;
  NmeaFeedTiming timing_;
  LogSink log_;
  GpsPollMemory memory_;
  HeldNmeaFeed held_;
  std::optional<NmeaFeedAddress> held_address_;  // while held_ is open
  std::chrono::seconds watched_pace_{};          // of the last source polled
  bool holdable_ = false;                        // the last source polled could be held open
  bool backing_off_ = false;
  std::optional<std::int64_t> last_counted_ms_;  // wall time of the last fix the watch counted
  std::uint64_t wake_requests_seen_ = 0;         // as the last poll began
};

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> poll_gps_source(std::shared_ptr<PositionContext> ctx);

}  // namespace hub
