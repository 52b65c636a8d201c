/*
 * Feeds parsed check-in answers to read_valve_profiles and compares complete results, so an
 * unexpected entry fails as surely as a missing one.
 */
#include "hub/valves/valve_profiles.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace hub {
namespace {

using nlohmann::json;

TEST(ValveProfiles, ReadFromTheCheckInAnswer) {
  // No "linktap" member, or an answer that is not an object, gives no value at all, whereas a
  // "linktap" of the wrong shape gives an empty map; a caller can tell the two apart.
  EXPECT_EQ(read_valve_profiles(json::parse(R"({"ok":true})")), std::nullopt);
  EXPECT_EQ(read_valve_profiles(json::parse("[1]")), std::nullopt);
  EXPECT_EQ(read_valve_profiles(json::parse(R"({"linktap":null})")), (std::map<std::string, CloudValveProfile>{}));
  EXPECT_EQ(read_valve_profiles(json::parse(R"({"linktap":{"profiles":[1]}})")),
            (std::map<std::string, CloudValveProfile>{}));

  const auto profiles = read_valve_profiles(json::parse(R"({"linktap":{"profiles":{
      "A1":{"durationSecs":600,"volumeCapL":12.5,"autoRestart":true},
      "B2":{"durationSecs":-1,"volumeCapL":"9","autoRestart":1},
      "C3":{"durationSecs":1.5,"volumeCapL":7},
      "D4":5,
      " E5":{"durationSecs":1},
      "E5 ":{"durationSecs":2},
      "0123456789abcdefX":{"durationSecs":3},
      "0123456789abcdefY":{"durationSecs":4}
  }}})"));
  ASSERT_TRUE(profiles);
  // A value of the wrong type unsets only its own field, and a valve whose whole profile is
  // unusable, like D4, still gets an entry with nothing set.
  const std::map<std::string, CloudValveProfile> expected = {
      {"A1", {600, 12.5, true}},
      {"B2", {}},
      {"C3", {std::nullopt, 7.0, std::nullopt}},
      {"D4", {}},
      {"E5", {2, std::nullopt, std::nullopt}},                // "E5 " sorts after " E5" and wins
      {"0123456789abcdef", {4, std::nullopt, std::nullopt}},  // cut to 16: the later name wins
  };
  EXPECT_EQ(*profiles, expected);
}

}  // namespace
}  // namespace hub
