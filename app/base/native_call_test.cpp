/*
 * Pins the values and the exact sentences that the argument readers and answer_json produce. Each
 * argument test builds a payload by hand, reads it through CallArgs and compares the result. The
 * table tests pass it through outcome, which folds value, absence and failure into one text so
 * that all three fit the same column. A change of wording in the readers therefore has to be made
 * here too.
 */
#include "app/base/native_call.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

using json = nlohmann::json;

struct Case {
  const char* what;
  json args;
  std::string expected;  // the value as compact JSON, or the whole sentence
};

template <typename Read>
std::string outcome(const Read& r) {
  if (!r) return r.error();
  // Only a reader of an optional argument has a value with has_value of its own. For those, the
  // first star unwraps the expected and the second the optional.
  if constexpr (requires { r->has_value(); }) {
    return r->has_value() ? json(**r).dump() : "absent";
  } else {
    return json(*r).dump();
  }
}

TEST(CallArgs, PortsAreReadAsUnsigned16BitWithTheReadersDetail) {
  // The literals are plain ints, which the library stores as signed, so these rows take the signed
  // path of the range check. 65535 and 70000 lie on either side of the 0xffff limit.
  const Case cases[] = {
      {"in range", {{"port", 22}}, "22"},
      {"upper bound", {{"port", 65535}}, "65535"},
      {"too large",
       {{"port", 70000}},
       "invalid args `port` for command `read_nmea`: invalid value: integer `70000`, expected u16"},
      {"negative",
       {{"port", -1}},
       "invalid args `port` for command `read_nmea`: invalid value: integer `-1`, expected u16"},
      {"fraction",
       {{"port", 22.5}},
       "invalid args `port` for command `read_nmea`: invalid type: floating point `22.5`, expected u16"},
      {"null is a mismatch when required",
       {{"port", nullptr}},
       "invalid args `port` for command `read_nmea`: invalid type: null, expected u16"},
      {"missing", json::object(),
       "invalid args `port` for command `read_nmea`: command read_nmea missing required key port"},
  };
  for (const auto& c : cases) {
    // CallArgs keeps a reference to its payload, so the payload is a named variable that lives
    // through the read.
    CallPayload payload = c.args;
    EXPECT_EQ(outcome(CallArgs("read_nmea", payload).u16("port")), c.expected) << c.what;
  }
}

TEST(CallArgs, AnOptionalArgumentIsAbsentWhenMissingOrNull) {
  const Case cases[] = {
      {"missing", json::object(), "absent"},
      {"null", {{"port", nullptr}}, "absent"},
      {"present", {{"port", 2222}}, "2222"},
      {"wrong kind",
       {{"port", "22"}},
       "invalid args `port` for command `sw_os_probe`: invalid type: string \"22\", expected u16"},
  };
  for (const auto& c : cases) {
    CallPayload payload = c.args;
    EXPECT_EQ(outcome(CallArgs("sw_os_probe", payload).optional_u16("port")), c.expected) << c.what;
  }
}

TEST(CallArgs, ABytesPayloadFailsEveryArgumentOptionalOrNot) {
  CallPayload payload = std::vector<std::uint8_t>{1, 2, 3};
  CallArgs args("stop_nmea_listener", payload);
  const std::string sentence =
      "invalid args `id` for command `stop_nmea_listener`: command stop_nmea_listener expected a value for key id but "
      "the IPC call used a bytes payload";
  // Both readers give the same sentence because the lookup fails before either converter runs.
  EXPECT_EQ(args.text("id").error(), sentence);
  EXPECT_EQ(args.optional_text("id").error(), sentence);
}

TEST(CallArgs, ListsAndMapsHoldOnlyTexts) {
  // The list and the map each hold a good text before the bad item, so one valid entry is not
  // enough to pass.
  CallPayload payload = json{{"allowMacs", {"aa:bb", 3}}, {"headers", {{"a", "b"}, {"c", 1}}}, {"extra", true}};
  CallArgs args("apply_lockdown", payload);
  EXPECT_EQ(args.text_list("allowMacs").error(),
            "invalid args `allowMacs` for command `apply_lockdown`: invalid type: integer `3`, expected a string");
  EXPECT_EQ(args.optional_text_map("headers").error(),
            "invalid args `headers` for command `apply_lockdown`: invalid type: integer `1`, expected a string");
  CallPayload good = json{{"allowMacs", {"aa:bb"}}, {"headers", {{"a", "b"}}}};
  EXPECT_EQ(CallArgs("apply_lockdown", good).text_list("allowMacs").value(), std::vector<std::string>{"aa:bb"});
  EXPECT_EQ(CallArgs("apply_lockdown", good).optional_text_map("headers").value()->at("a"), "b");
}

TEST(CallArgs, U64RefusesNegativesAndFractions) {
  // The last number is the largest uint64. Its suffix makes the library store it as unsigned,
  // which is the path that skips the signed read.
  CallPayload payload = json{{"a", -3}, {"b", 1.5}, {"c", 18446744073709551615ull}};
  CallArgs args("discover_shelly", payload);
  EXPECT_EQ(args.u64("a").error(),
            "invalid args `a` for command `discover_shelly`: invalid value: integer `-3`, expected u64");
  EXPECT_FALSE(args.u64("b"));
  EXPECT_EQ(args.u64("c").value(), 18446744073709551615ull);
}

TEST(AnswerJson, IsCompactWithARecordsMembersInTheirOrder) {
  nlohmann::ordered_json record;
  record["supported"] = true;
  record["installed"] = false;
  // Last in the record but first in the alphabet, so a JSON type that sorts its members would fail
  // the comparison.
  record["auto_start_note"] = "";
  EXPECT_EQ(answer_json(Answer(record)), R"({"supported":true,"installed":false,"auto_start_note":""})");
  EXPECT_EQ(answer_json(Answer(json{{"a", 1}, {"b", {1, 2}}})), R"({"a":1,"b":[1,2]})");
  EXPECT_EQ(answer_json(Answer(nullptr)), "null");
  // The dash is expected unescaped, since answer_json does not ask dump for ASCII output.
  EXPECT_EQ(answer_json(Answer(std::unexpected(std::string("it failed — try again")))), "\"it failed — try again\"");
}

}  // namespace
}  // namespace app
