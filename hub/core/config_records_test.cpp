/*
 * Checks how configuration records are read from JSON text and written back. Most checks pass a
 * body to parse_json_body for one record type and compare either the parsed record or its fault
 * text, which fault_of extracts. A record may come as an object or as an array in member order,
 * and the tests pin what each form does about absent members. The last two tests also dump records
 * through to_ordered_json, which fixes the member order and shows that defaults are written out.
 */
#include "hub/core/config_records.hpp"

#include <gtest/gtest.h>

namespace hub {
namespace {

// An accepted body gives an empty string, so a check for an expected fault also fails when the
// parse succeeds.
template <class T>
std::string fault_of(std::string_view body) {
  auto r = parse_json_body<T>(body);
  return r ? std::string() : r.error();
}

TEST(ConfigRecords, RouterDefaultsForAbsentMembers) {
  auto r = parse_json_body<RouterConfig>(R"({"id":"r1","vendor":"peplink"})");
  ASSERT_TRUE(r) << r.error();
  RouterConfig expected;
  expected.id = "r1";
  expected.vendor = "peplink";
  EXPECT_EQ(*r, expected);
  EXPECT_TRUE(r->enabled);
  EXPECT_FALSE(r->gpsEnabled);

  // The positional form may stop after any member of an all-defaulted record.
  auto positional = parse_json_body<RouterConfig>(R"(["r1","peplink"])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(*positional, expected);
}

TEST(ConfigRecords, WrongTypesAndRangesRefused) {
  // The number cases sit just outside what the member takes: 70000 is above 65535, and 80.0 is
  // refused for being written as a floating point number though its value is whole. The last body
  // gives thirteen elements to a record of twelve members, so the extra one is left over as
  // trailing text.
  struct Case {
    std::string_view body, fault;
  } cases[] = {
      {R"({"port":70000})", "invalid value: integer `70000`, expected u16 in member `port` of struct RouterConfig"},
      {R"({"port":-1})", "invalid value: integer `-1`, expected u16 in member `port`"},
      {R"({"port":80.0})", "invalid type: floating point number, expected u16 in member `port`"},
      {R"({"port":"80"})", "invalid type: string, expected u16 in member `port`"},
      {R"({"pollSecs":-5})", "invalid value: integer `-5`, expected u32 in member `pollSecs`"},
      {R"({"enabled":null})", "invalid type: null, expected a boolean in member `enabled`"},
      {R"({"id":null})", "invalid type: null, expected a string in member `id`"},
      {R"("peplink")", "invalid type: string, expected struct RouterConfig"},
      {R"({"id":"a","id":"b"})", "duplicate member `id` in struct RouterConfig"},
      {R"(["a","b","c","d",1,"e","f","g",true,"h",1,true,"extra"])", "trailing characters"},
  };
  // Only the start is compared, because a fault text can go on with the struct and the position.
  for (const auto& c : cases) {
    const auto fault = fault_of<RouterConfig>(c.body);
    EXPECT_TRUE(fault.starts_with(c.fault)) << c.body << " gave " << fault;
  }
}

TEST(ConfigRecords, GpsObjectWithoutEnabledIsEnabled) {
  auto gps = parse_json_body<GpsConfig>(R"({"kind":"nmea","host":"10.0.0.5","devId":"d"})");
  ASSERT_TRUE(gps);
  // The body leaves `enabled` out, so true is what an absent member reads as.
  EXPECT_TRUE(gps->enabled);
  EXPECT_FALSE(disabled_gps_config().enabled);
}

TEST(ConfigRecords, MemberKeyNeedsEveryMember) {
  auto key = parse_json_body<MemberKey>(R"({"key":"k","uid":"u","role":"captain","extra":{"a":[1,{}]}})");
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, (MemberKey{"k", "u", "captain"}));  // any role text reads; the gates judge it

  // Column 21 is the closing brace, where the object ends and the absence becomes certain.
  EXPECT_EQ(fault_of<MemberKey>(R"({"key":"k","uid":"u"})"),
            "missing member `role` in struct MemberKey at line 1 column 21");
  // Both `key` and `role` are absent here; the fault names the one declared first.
  EXPECT_EQ(fault_of<MemberKey>(R"({"uid":"u"})"), "missing member `key` in struct MemberKey at line 1 column 11");
  EXPECT_EQ(fault_of<MemberKey>(R"(["k","u"])"),
            "invalid length 2, expected struct MemberKey with 3 elements at line 1 column 9");
  auto positional = parse_json_body<MemberKey>(R"(["k","u","owner"])");
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->role, "owner");
}

TEST(ConfigRecords, DesiredHookNeedsUrls) {
  auto hook = parse_json_body<DesiredHook>(R"({"event":"flood.alarm","urls":[]})");
  ASSERT_TRUE(hook);
  // An empty list counts as present; only leaving the member out is a fault.
  EXPECT_TRUE(hook->urls.empty());
  EXPECT_TRUE(fault_of<DesiredHook>(R"({"event":"flood.alarm"})").starts_with("missing member `urls`"));
  EXPECT_TRUE(fault_of<DesiredHook>(R"(["flood.alarm"])")
                  .starts_with("invalid length 1, expected struct DesiredHook with 2 elements"));
  // A wrong element is reported under the member that holds the list.
  EXPECT_TRUE(fault_of<DesiredHook>(R"({"event":"e","urls":[1]})")
                  .starts_with("invalid type: number, expected a string in member `urls` of struct DesiredHook"));
}

TEST(ConfigRecords, SensorJobKeepsNegativeTimeAndNestedHooks) {
  auto job = parse_json_body<SensorJob>(
      R"({"id":"shellyflood-1","hosts":["10.0.0.9"],"hooks":[{"event":"flood.alarm","urls":["http://__HUB__/x"]}],)"
      R"("addedAt":-5,"unknown":{"x":[[]]}})");
  ASSERT_TRUE(job) << job.error();
  // Unlike `pollSecs`, this member is signed, so -5 is kept.
  EXPECT_EQ(job->addedAt, -5);
  ASSERT_EQ(job->hooks.size(), 1u);
  EXPECT_EQ(job->hooks[0].urls, std::vector<std::string>{"http://__HUB__/x"});
  // Written back whole, in declared order, without the unknown member.
  EXPECT_EQ(
      to_ordered_json(*job).dump(),
      R"({"id":"shellyflood-1","hosts":["10.0.0.9"],"hooks":[{"event":"flood.alarm","urls":["http://__HUB__/x"]}],)"
      R"("password":"","bleOff":false,"addedAt":-5})");

  // A fault inside a nested record still names the inner member, not `hooks`.
  EXPECT_TRUE(fault_of<SensorJob>(R"({"hooks":[{"event":"e"}]})").starts_with("missing member `urls`"));
}

TEST(ConfigRecords, WritersWriteEveryMember) {
  EXPECT_EQ(to_ordered_json(LinkTapConfig{}).dump(), R"({"host":"","gwId":"","devIds":[]})");
  EXPECT_EQ(to_ordered_json(RouterConfig{}).dump(),
            R"({"id":"","vendor":"","name":"","host":"","port":0,"username":"","password":"","agentToken":"",)"
            R"("gpsEnabled":false,"gpsDevId":"","pollSecs":0,"enabled":true})");
  EXPECT_EQ(to_ordered_json(MemberKey{"k", "u", "owner"}).dump(), R"({"key":"k","uid":"u","role":"owner"})");
}

}  // namespace
}  // namespace hub
