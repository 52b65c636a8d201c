#pragma once

// The kinds of position source the hub reads, one row each, each row in a file of its own
// (gps_kind_<name>.cpp): adding a kind means adding its file and its row to the table. Kind texts
// are compared exactly and case-sensitively.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "hub/core/config_records.hpp"
#include "hub/net/lan_http.hpp"
#include "hub/position/nmea_feed.hpp"
#include "hub/position/nmea_fix.hpp"

namespace hub {

// What a read may use besides the source's settings.
struct GpsReadTools {
  const LanHttpClient& http;
  NmeaFeedTiming timing;
};

struct GpsSourceKind {
  std::string_view kind;       // as stored in the source's `kind`
  std::uint16_t default_port;  // read (and shown) for a stored port of 0
  // A feed: polled faster while watched, and a failure streak is backed off and logged once; other
  // kinds log each new failure text.
  bool feed;
  boost::asio::awaitable<std::expected<NmeaFix, std::string>> (*read_fix)(const GpsConfig& source,
                                                                          const GpsReadTools& tools);
  // A kind that can be held open while members watch the live position, and read as it comes:
  // where the source is read from. Null for a kind that is only ever asked.
  NmeaFeedAddress (*held_feed)(const GpsConfig& source);
};

// The rows, one per kind file.
extern const GpsSourceKind nmea_gps_kind;
extern const GpsSourceKind cradlepoint_gps_kind;

// The row of a kind text, or none.
const GpsSourceKind* find_gps_kind(std::string_view kind);

// Whether the source's kind is a feed; an unknown kind is not.
bool gps_kind_is_feed(std::string_view kind);

}  // namespace hub
