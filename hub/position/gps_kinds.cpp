#include "hub/position/gps_kinds.hpp"

#include <algorithm>
#include <array>

namespace hub {

namespace {

// Copies of the rows: each is constant-initialized in its own file, so before this table is built.
const std::array<GpsSourceKind, 2> kinds{{nmea_gps_kind, cradlepoint_gps_kind}};

}  // namespace

const GpsSourceKind* find_gps_kind(std::string_view kind) {
  const auto it = std::find_if(kinds.begin(), kinds.end(), [&](const auto& row) { return row.kind == kind; });
  return it == kinds.end() ? nullptr : &*it;
}

bool gps_kind_is_feed(std::string_view kind) {
  const auto* row = find_gps_kind(kind);
  return row != nullptr && row->feed;
}

}  // namespace hub
