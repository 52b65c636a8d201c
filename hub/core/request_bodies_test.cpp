/*
 * Pins down how each body type reads from JSON text: what is accepted, what each field then holds,
 * and how the fault text starts when a body is refused. Tables of body and fault go through
 * expect_cases, while read returns the parsed struct for checks on single fields. Both call
 * parse_json_body, so the tests cover the member tables and the parser together. Object and array
 * forms are both tried, since the array form depends on member order and on the shortest length in
 * the record spec.
 */
#include "hub/core/request_bodies.hpp"

#include <gtest/gtest.h>

namespace hub {
namespace {

// A body and the start of its fault text, or an empty text when it reads.
struct Case {
  std::string_view body, fault;
};

// T cannot be deduced from the list, so each call names the body type. A failing case does not
// stop the loop, and the body in the message tells which one it was.
template <class T>
void expect_cases(std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    auto r = parse_json_body<T>(c.body);
    if (c.fault.empty()) {
      // The streamed operands are evaluated only when the check fails, so error() is not asked of
      // a result that holds a value.
      EXPECT_TRUE(r) << c.body << " gave " << r.error();
    } else if (r) {
      ADD_FAILURE() << c.body << " read, expected " << c.fault;
    } else {
      // Only the start is compared, so a case may leave off the member, the struct or the position
      // that follows. The next check still insists that a position is given.
      EXPECT_TRUE(r.error().starts_with(c.fault)) << c.body << " gave " << r.error();
      EXPECT_NE(r.error().find(" at line "), std::string::npos) << r.error();
    }
  }
}

template <class T>
T read(std::string_view body) {
  auto r = parse_json_body<T>(body);
  EXPECT_TRUE(r) << body << " gave " << r.error();
  // A failed read gives an empty T, so the caller's later checks run and fail on their own instead
  // of dereferencing a missing value.
  return r ? *r : T{};
}

TEST(RequestBodies, TokenReq) {
  // Member names are case-sensitive, so "Token" counts as unknown and `token` as missing. A
  // literal with a wrong letter is a syntax error, while one cut off by the end of the text, as in
  // tru, is an unexpected end. An array that is too long is reported as trailing characters, not
  // as a wrong length. Whitespace may follow the body, a second value may not.
  expect_cases<TokenReq>({
      {R"({"token":""})", ""},
      {R"({"token":"t","other":[{"a":[[],{}]},null]})", ""},
      {R"({})", "missing member `token` in struct TokenReq"},
      {R"({"Token":"t"})", "missing member `token` in struct TokenReq"},
      {R"({"token":null})", "invalid type: null, expected a string in member `token` of struct TokenReq"},
      {R"({"token":nul})", "syntax error: invalid literal"},
      {R"(nope)", "syntax error: invalid literal"},
      {R"(tru)", "unexpected end of input"},
      {R"({"token":"t","token":"t"})", "duplicate member `token` in struct TokenReq"},
      {R"(["t"])", ""},
      {R"([])", "invalid length 0, expected struct TokenReq with 1 element at"},
      {R"(["t","u"])", "trailing characters"},
      {R"("t")", "invalid type: string, expected struct TokenReq"},
      {R"(5)", "invalid type: number, expected struct TokenReq"},
      {R"(null)", "invalid type: null, expected struct TokenReq"},
      {R"({"token":"t"}x)", "trailing characters"},
      {R"({"token":"t"}{"token":"t"})", "trailing characters"},
      {"{\"token\":\"t\"}  \r\n\t\n", ""},
      {"", "unexpected end of input"},
      {"  ", "unexpected end of input"},
      {"\xEF\xBB\xBF{\"token\":\"t\"}", "syntax error"},
  });
  EXPECT_EQ(read<TokenReq>(R"({"token":"t","other":{"x":[1]}})").token, "t");
}

TEST(RequestBodies, ConfigReq) {
  // Integers are judged by their spelling: 60.0 and 6e1 are refused although both equal 60.
  // 4294967296 is one above the largest u32. A null still counts as an occurrence, so a second
  // `name` is a duplicate. The length fault names all 7 members, although six values are enough.
  expect_cases<ConfigReq>({
      {R"({})", ""},
      {R"({"heartbeatSecs":60})", ""},
      {R"({"heartbeatSecs":60.0})", "invalid type: floating point number, expected u32 in member `heartbeatSecs`"},
      {R"({"heartbeatSecs":6e1})", "invalid type: floating point number, expected u32"},
      {R"({"heartbeatSecs":"60"})", "invalid type: string, expected u32"},
      {R"({"heartbeatSecs":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"heartbeatSecs":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"name":null,"name":"n"})", "duplicate member `name` in struct ConfigReq"},
      {R"({"enabled":1})", "invalid type: number, expected a boolean in member `enabled`"},
      {R"({"enabled":"true"})", "invalid type: string, expected a boolean"},
      {R"(["n",60,null,true,"s",false])", ""},
      {R"(["n",60,null,true,"s"])", "invalid length 5, expected struct ConfigReq with 7 elements"},
  });
  // Covers the three states the endpoint must tell apart: absent, null, and given with an empty or
  // false value.
  const auto c = read<ConfigReq>(R"({"heartbeatSecs":60,"name":null,"webUiEnabled":false,"shellySecret":""})");
  EXPECT_EQ(c.heartbeatSecs, 60u);
  EXPECT_FALSE(c.name);  // null is the same as absent
  EXPECT_FALSE(c.enabled);
  EXPECT_EQ(c.webUiEnabled, false);  // given: false is a value
  EXPECT_EQ(c.shellySecret, "");
  // Six values fill the members up to webUiEnabled. The null in third place leaves noncePingSecs
  // unset without shifting those after it.
  const auto p = read<ConfigReq>(R"(["n",60,null,true,"s",false])");
  EXPECT_EQ(p.name, "n");
  EXPECT_FALSE(p.noncePingSecs);
  EXPECT_EQ(p.enabled, true);
  EXPECT_FALSE(p.linktapHost);
  EXPECT_EQ(read<ConfigReq>(R"({"linktapHost":" 10.77.0.20 "})").linktapHost,
            " 10.77.0.20 ");  // trimmed by the endpoint
  expect_cases<ConfigReq>({{R"({"linktapHost":false})", "invalid type: boolean"}});
}

TEST(RequestBodies, WatchReq) {
  // 1e999 is beyond what a double can hold and is refused rather than read as infinity.
  expect_cases<WatchReq>({
      {R"({"leaseSec":"45"})", "invalid type: string, expected f64 in member `leaseSec` of struct WatchReq"},
      {R"({"leaseSec":1e999})", "number out of range in member `leaseSec`"},
      {R"([45,1])", "trailing characters"},
  });
  // A floating point member takes a number written as an integer, though u32 members do not take
  // the reverse.
  EXPECT_EQ(read<WatchReq>(R"({"leaseSec":45})").leaseSec, 45.0);
  EXPECT_EQ(read<WatchReq>(R"({"leaseSec":1.5e2})").leaseSec, 150.0);
  // A negative lease reads, because the range is not checked at this level.
  EXPECT_EQ(read<WatchReq>(R"({"leaseSec":-0.5})").leaseSec, -0.5);
  EXPECT_FALSE(read<WatchReq>(R"([])").leaseSec);
  EXPECT_FALSE(read<WatchReq>(R"({"leaseSec":null})").leaseSec);
  EXPECT_EQ(read<WatchReq>(R"([30])").leaseSec, 30.0);
}

TEST(RequestBodies, BootstrapReq) {
  // With several members missing, the fault names the first in table order, so {} reports `vid`.
  // Three array values are too few even though heartbeatSecs is optional in an object.
  expect_cases<BootstrapReq>({
      {R"({"vid":"v","token":"t"})", "missing member `name` in struct BootstrapReq"},
      {R"({})", "missing member `vid` in struct BootstrapReq"},
      {R"({"vid":"v","name":"","token":"t","heartbeatSecs":-5})", "invalid value: integer `-5`, expected u32"},
      {R"(["v","n","t"])", "invalid length 3, expected struct BootstrapReq with 4 elements"},
      {R"(["v","n","t",60,5])", "trailing characters"},
  });
  const auto b = read<BootstrapReq>(R"({"vid":"v","name":"","token":"t"})");
  EXPECT_EQ(b.name, "");
  EXPECT_FALSE(b.heartbeatSecs);
  const auto p = read<BootstrapReq>(R"(["v","n","t",60])");
  EXPECT_EQ(p.vid, "v");
  EXPECT_EQ(p.heartbeatSecs, 60u);
}

TEST(RequestBodies, ValveReq) {
  // 18446744073709551615 is the largest u64. One more no longer fits an integer and is treated as
  // floating point, so the fault speaks of the type and not of the value.
  expect_cases<ValveReq>({
      {R"({})", "missing member `devId` in struct ValveReq"},
      {R"({"action":"on"})", "missing member `devId` in struct ValveReq"},
      {R"({"devId":"d"})", "missing member `action` in struct ValveReq"},
      {R"({"devId":"d","action":"on","durationSecs":18446744073709551615})", ""},
      {R"({"devId":"d","action":"on","durationSecs":18446744073709551616})",
       "invalid type: floating point number, expected u64"},
      {R"({"devId":"d","action":"on","volumeCapL":true})", "invalid type: boolean, expected f64"},
      {R"(["d","on",null,null,null,null])", ""},
      {R"(["d","on"])", "invalid length 2, expected struct ValveReq with 7 elements"},
  });
  const auto v = read<ValveReq>(R"({"devId":"d","action":"on","durationSecs":600,"volumeCapL":2,"resumeNormal":true})");
  EXPECT_EQ(v.durationSecs, 600u);
  EXPECT_EQ(v.volumeCapL, 2.0);
  EXPECT_FALSE(v.mode);
  EXPECT_EQ(v.resumeNormal, true);
  EXPECT_FALSE(v.deliberate);
  EXPECT_EQ(read<ValveReq>(R"({"devId":"d","action":"open","deliberate":true})").deliberate, true);
  // The seventh value reaches deliberate, and a given false stays distinct from the unset field
  // above.
  EXPECT_EQ(read<ValveReq>(R"(["d","open",60,null,null,null,false])").deliberate, false);
  // Neither "true" nor 1 is converted, so only a real JSON true can set this flag.
  expect_cases<ValveReq>({
      {R"({"devId":"d","action":"open","deliberate":"true"})", "invalid type: string, expected a boolean"},
      {R"({"devId":"d","action":"open","deliberate":1})", "invalid type: number, expected a boolean"},
  });
}

TEST(RequestBodies, GpsReq) {
  // 65535 is the largest u16 and 65536 the first refused. Null is accepted for the optional
  // members but not for kind or devId, which are plain strings. The last array has nine values for
  // eight members.
  expect_cases<GpsReq>({
      {R"({"port":65535})", ""},
      {R"({"port":65536})", "invalid value: integer `65536`, expected u16 in member `port` of struct GpsReq"},
      {R"({"kind":null})", "invalid type: null, expected a string in member `kind`"},
      {R"({"devId":null})", "invalid type: null, expected a string in member `devId`"},
      {R"({"username":null,"password":null,"protocol":null,"enabled":null,"port":null})", ""},
      {R"(["nmea","h",1,"u","p","d",true,"udp","x"])", "trailing characters"},
  });
  const auto empty = read<GpsReq>("{}");
  EXPECT_EQ(empty.kind, "");
  EXPECT_EQ(empty.host, "");
  EXPECT_EQ(empty.devId, "");
  EXPECT_FALSE(empty.port);
  EXPECT_FALSE(empty.enabled);
  const auto none = read<GpsReq>("[]");
  EXPECT_EQ(none.kind, "");
  EXPECT_FALSE(none.protocol);
  // The shortest length is 0, so an array may stop anywhere: three values fill kind, host and port
  // and leave the rest unset.
  const auto some = read<GpsReq>(R"(["nmea","10.0.0.1",10110])");
  EXPECT_EQ(some.port, 10110);
  EXPECT_FALSE(some.username);
}

TEST(RequestBodies, RouterReq) {
  // `ID` is skipped as an unknown member, so the duplicate reported is the second lowercase `id`.
  expect_cases<RouterReq>({
      {R"({"pollSecs":-1})", "invalid value: integer `-1`, expected u32 in member `pollSecs` of struct RouterReq"},
      {R"({"port":"443"})", "invalid type: string, expected u16 in member `port`"},
      {R"({"action":null})", "invalid type: null, expected a string in member `action`"},
      {R"({"gpsEnabled":0})", "invalid type: number, expected a boolean in member `gpsEnabled`"},
      {R"({"id":"a","ID":"b","id":"c"})", "duplicate member `id` in struct RouterReq"},
  });
  const auto empty = read<RouterReq>("{}");
  EXPECT_EQ(empty.action, "");
  EXPECT_EQ(empty.id, "");
  EXPECT_FALSE(empty.vendor);
  EXPECT_FALSE(empty.enabled);
  const auto r = read<RouterReq>(
      R"({"action":"apn","id":"r1","apn":"internet","path":"","mode":"m","password":"pw","enabled":false})");
  EXPECT_EQ(r.apn, "internet");
  EXPECT_EQ(r.path, "");
  EXPECT_EQ(r.enabled, false);
  // Sixteen values, one for each member. pollSecs is the twelfth and path the last, so a member
  // added or removed before them would show here.
  const auto full = read<RouterReq>(R"(["a","i","v","n","h",1,"u","p","t",true,"g",2,false,"m","apn","p"])");
  EXPECT_EQ(full.path, "p");
  EXPECT_EQ(full.pollSecs, 2u);
}

TEST(RequestBodies, SensorReq) {
  // Faults inside a list differ in what they name: a bad string in hosts is reported under that
  // member, while an incomplete hook is reported against DesiredHook.
  expect_cases<SensorReq>({
      {R"({"hosts":null})", "invalid type: null, expected an array in member `hosts` of struct SensorReq"},
      {R"({"hosts":["a",5]})", "invalid type: number, expected a string in member `hosts`"},
      {R"({"hosts":"a"})", "invalid type: string, expected an array"},
      {R"({"hooks":[{"event":"e"}]})", "missing member `urls` in struct DesiredHook"},
      {R"({"hooks":[["e"]]})", "invalid length 1, expected struct DesiredHook with 2 elements"},
      {R"({"hooks":null})", "invalid type: null, expected an array in member `hooks`"},
      {R"({"bleOff":"yes"})", "invalid type: string, expected a boolean"},
  });
  const auto empty = read<SensorReq>("{}");
  EXPECT_EQ(empty.action, "");
  EXPECT_EQ(empty.id, "");
  EXPECT_TRUE(empty.hosts.empty());
  EXPECT_TRUE(empty.hooks.empty());
  EXPECT_FALSE(empty.password);
  // One hook is written as an object and the other as an array, showing that both forms may be
  // mixed in a list.
  const auto s = read<SensorReq>(
      R"({"action":"add","id":"x","hosts":["10.0.0.7"],"hooks":[{"event":"flood.alarm","urls":["u"]},["e",[]]]})");
  // ASSERT rather than EXPECT, since the lines below index into the vector.
  ASSERT_EQ(s.hooks.size(), 2u);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(s.hooks[0], (DesiredHook{"flood.alarm", {"u"}}));
  EXPECT_EQ(s.hooks[1], (DesiredHook{"e", {}}));
}

TEST(RequestBodies, KeysResp) {
  // In the triple array the outer level is KeysResp, the middle one its keys list and the inner
  // one a single MemberKey.
  expect_cases<KeysResp>({
      {R"({})", "missing member `keys` in struct KeysResp"},
      {R"({"keys":null})", "invalid type: null, expected an array in member `keys` of struct KeysResp"},
      {R"({"keys":[{"key":"k","uid":"u"}]})", "missing member `role` in struct MemberKey"},
      {R"({"keys":[5]})", "invalid type: number, expected struct MemberKey in member `keys`"},
      {R"([[["k","u","owner"]]])", ""},
      {R"([])", "invalid length 0, expected struct KeysResp with 1 element at"},
  });
  const auto k = read<KeysResp>(R"({"keys":[{"key":"k","uid":"u","role":"owner"}],"sig":"abc","extra":{"a":[1]}})");
  EXPECT_EQ(k.keys, (std::vector<MemberKey>{{"k", "u", "owner"}}));
}

TEST(RequestBodies, Ignore) {
  // Skipped members must still be well-formed JSON, so {"a":} fails although its content would be
  // dropped. An array has no place for even one value.
  expect_cases<Ignore>({
      {R"({})", ""},
      {R"({"anything":[1,{"deep":null}],"more":"x"})", ""},
      {R"([])", ""},
      {R"([1])", "trailing characters"},
      {R"("x")", "invalid type: string, expected struct Ignore"},
      {R"(null)", "invalid type: null, expected struct Ignore"},
      {R"({"a":})", "syntax error"},
  });
}

}  // namespace
}  // namespace hub
