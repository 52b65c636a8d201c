/*
 * Checks the exact texts, their order and the omission of absent values in the report params.
 */
#include "hub/position/position_params.hpp"

#include <gtest/gtest.h>

namespace hub {
namespace {

TEST(PositionParams, FullFixInReportOrderWithItsDigits) {
  // The fix lists hdop before sats, but the report puts sats first. The speed 0.25 lies exactly
  // between two digits and comes out as "0.2", and the largest signature shows that all 64 bits
  // are written unsigned.
  const NmeaFix fix{48.1173, -11.516666666666667, 4.5, 0.25, 0.9, 8};
  const ReportParams expected = {{"lat", "48.117300"},
                                 {"lon", "-11.516667"},
                                 {"acc", "4.5"},
                                 {"sog", "0.2"},
                                 {"sats", "8"},
                                 {"hdop", "0.9"},
                                 {"anchorsig", "18446744073709551615"}};
  EXPECT_EQ(fix_measurement_params(fix, UINT64_MAX), expected);
}

TEST(PositionParams, AbsentMembersAreLeftOut) {
  const NmeaFix fix{-33.94108333, 151.40927833, {}, {}, {}, {}};
  const ReportParams expected = {{"lat", "-33.941083"}, {"lon", "151.409278"}, {"anchorsig", "0"}};
  EXPECT_EQ(fix_measurement_params(fix, 0), expected);

  // A negative hdop still counts as present.
  const NmeaFix hdop_only{1, 2, {}, {}, -1.0, {}};
  const ReportParams with_hdop = {{"lat", "1.000000"}, {"lon", "2.000000"}, {"hdop", "-1.0"}, {"anchorsig", "42"}};
  EXPECT_EQ(fix_measurement_params(hdop_only, 42), with_hdop);
}

}  // namespace
}  // namespace hub
