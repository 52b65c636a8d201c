/*
 * Checks the JSON record reader and writer through three small records declared here: Sample holds
 * the value types, Node nests in itself, and Shown is only ever written. Reading tests pass body
 * text to parse_json_body, which finds the record's table through record_spec, and compare the
 * resulting record or the fault text. Writing tests call to_ordered_json and compare the dumped
 * text. Several tests are tables of bodies with expected outcomes, so a new rule can be covered by
 * adding a row. Expected texts contain member names, counts and columns, so a change to Sample's
 * table changes them too.
 */
#include "hub/core/json_record.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace hub {
namespace {

// One record with every held type, so the value rules are tested once for all records.
struct Sample {
  // The one required member: a body that is meant to read must give it, by name or as the first
  // array value.
  std::string text;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  std::int64_t i64 = 0;
  double f64 = 0;
  bool flag = false;
  // The one member that accepts null; null and absent both leave it without a value.
  std::optional<std::string> note;
  std::vector<std::string> list;
};

// Row order matters twice: the positional form assigns array values by it, and the written object
// lists its members by it.
constexpr json::MemberSpec sample_members[] = {
    json::required<&Sample::text>("text"),  json::defaulted<&Sample::u16>("u16"),
    json::defaulted<&Sample::u32>("u32"),   json::defaulted<&Sample::u64>("u64"),
    json::defaulted<&Sample::i64>("i64"),   json::defaulted<&Sample::f64>("f64"),
    json::defaulted<&Sample::flag>("flag"), json::optional<&Sample::note>("note"),
    json::defaulted<&Sample::list>("list"),
};
// The 1 lets an array stop after `text`; the eight members behind it then keep their defaults.
constexpr json::RecordSpec sample_spec{"Sample", sample_members, 1};
const json::RecordSpec& record_spec(std::type_identity<Sample>) {
  return sample_spec;
}

// A record nested in itself, to reach the nesting limit.
struct Node {
  // Empty by default and not required, so `{}` is a complete Node and can end a nested chain.
  std::vector<Node> kids;
};
constexpr json::MemberSpec node_members[] = {json::defaulted<&Node::kids>("kids")};
constexpr json::RecordSpec node_spec{"Node", node_members, 0};
const json::RecordSpec& record_spec(std::type_identity<Node>) {
  return node_spec;
}

// A view: written members only, shown always, when present, or computed.
struct Shown {
  std::optional<double> level;
  std::optional<std::string> note;
  std::optional<std::optional<bool>> wet;  // absent, null or a value
  std::vector<std::string> tags;
};

// Computed from the whole record: two tags give 2, while no tags gives none, which leaves
// `tagCount` out of the object.
std::optional<nlohmann::ordered_json> tag_count(const Shown& v) {
  if (v.tags.empty()) return std::nullopt;
  return v.tags.size();
}

// The row kind decides what an empty optional becomes: `level` is written as null, `note` is left
// out.
constexpr json::MemberSpec shown_members[] = {
    json::shown<&Shown::level>("level"),
    json::when_present<&Shown::note>("note"),
    json::when_present<&Shown::wet>("wet"),
    json::computed<&tag_count>("tagCount"),
};
constexpr json::RecordSpec shown_spec{"Shown", shown_members, 0};
const json::RecordSpec& record_spec(std::type_identity<Shown>) {
  return shown_spec;
}

// An empty result means the body was read, so one table can hold both passing and failing bodies.
std::string fault_of(std::string_view body) {
  auto r = parse_json_body<Sample>(body);
  return r ? std::string() : r.error();
}

TEST(JsonRecord, ValueRulesByHeldType) {
  // Integer rows sit on both sides of a limit: 65535 reads as u16, 65536 is refused by value. 60.0
  // and 6e1 are refused by type although whole, because a fraction or exponent makes a number
  // non-integral. 9223372036854775808 still fits 64 unsigned bits, so i64 refuses its value, while
  // one below the i64 minimum fits no 64-bit form and counts as floating point. For f64, 1e-400
  // reads but 1e400 is out of range.
  struct Case {
    std::string_view body;
    std::string_view fault;  // the start of the fault text; empty: the body reads
  } cases[] = {
      {R"({"text":"a","u16":65535,"u32":4294967295,"u64":18446744073709551615})", ""},
      {R"({"text":"a","u16":65536})", "invalid value: integer `65536`, expected u16 in member `u16` of struct Sample"},
      {R"({"text":"a","u16":-1})", "invalid value: integer `-1`, expected u16 in member `u16`"},
      {R"({"text":"a","u32":4294967296})", "invalid value: integer `4294967296`, expected u32 in member `u32`"},
      {R"({"text":"a","u16":60.0})", "invalid type: floating point number, expected u16 in member `u16`"},
      {R"({"text":"a","u16":6e1})", "invalid type: floating point number, expected u16"},
      {R"({"text":"a","u16":"60"})", "invalid type: string, expected u16 in member `u16`"},
      {R"({"text":"a","u16":true})", "invalid type: boolean, expected u16"},
      {R"({"text":"a","u16":null})", "invalid type: null, expected u16"},
      // Beyond 64 bits counts as a number with a fraction.
      {R"({"text":"a","u64":18446744073709551616})", "invalid type: floating point number, expected u64"},
      {R"({"text":"a","i64":-9223372036854775808})", ""},
      {R"({"text":"a","i64":9223372036854775807})", ""},
      {R"({"text":"a","i64":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"text":"a","i64":-9223372036854775809})", "invalid type: floating point number, expected i64"},
      {R"({"text":"a","f64":45})", ""},
      {R"({"text":"a","f64":1e-400})", ""},
      {R"({"text":"a","f64":1e400})", "number out of range in member `f64` of struct Sample"},
      {R"({"text":"a","f64":"1"})", "invalid type: string, expected f64"},
      {R"({"text":"a","flag":1})", "invalid type: number, expected a boolean in member `flag`"},
      {R"({"text":"a","flag":"true"})", "invalid type: string, expected a boolean"},
      {R"({"text":"a","flag":null})", "invalid type: null, expected a boolean"},
      {R"({"text":1})", "invalid type: number, expected a string in member `text`"},
      {R"({"text":null})", "invalid type: null, expected a string in member `text`"},
      {R"({"text":"a","note":null})", ""},
      {R"({"text":"a","note":5})", "invalid type: number, expected a string in member `note`"},
      {R"({"text":"a","list":["x",""]})", ""},
      {R"({"text":"a","list":null})", "invalid type: null, expected an array in member `list`"},
      {R"({"text":"a","list":"x"})", "invalid type: string, expected an array"},
      {R"({"text":"a","list":["x",null]})", "invalid type: null, expected a string in member `list`"},
      {R"({"text":"a","list":["x",]})", "syntax error: trailing comma"},
      {R"({"text":"a","list":{}})", "invalid type: object, expected an array"},
  };
  for (const auto& c : cases) {
    const std::string fault = fault_of(c.body);
    // Passing rows need their own check, because starts_with an empty text would accept any fault.
    if (c.fault.empty()) {
      EXPECT_EQ(fault, "") << c.body;
    } else {
      EXPECT_TRUE(fault.starts_with(c.fault)) << c.body << " gave " << fault;
      EXPECT_NE(fault.find(" at line 1 column "), std::string::npos) << fault;
    }
  }
}

TEST(JsonRecord, ReadsValuesExactly) {
  // The object form takes members in any order, so `u16` may come before the required `text`.
  auto r = parse_json_body<Sample>(
      R"({"u16":65535,"text":"a\"b\\c\/\n\u00e9\ud83d\ude00","f64":1.5e2,"i64":-5,"note":"","list":["p","q"],)"
      R"("flag":true,"u64":18446744073709551615})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->text, "a\"b\\c/\n\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(r->u16, 65535);
  // A double cannot hold this value exactly, so the check would fail if integers were read through
  // one.
  EXPECT_EQ(r->u64, UINT64_MAX);
  EXPECT_EQ(r->i64, -5);
  EXPECT_EQ(r->f64, 150.0);
  EXPECT_TRUE(r->flag);
  EXPECT_EQ(r->note, "");  // given, though empty
  EXPECT_EQ(r->list, (std::vector<std::string>{"p", "q"}));

  // An optional member given as null ends up like one left out, and members not named keep the
  // defaults set in Sample.
  auto absent = parse_json_body<Sample>(R"({"text":"a","note":null})");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->note);
  EXPECT_EQ(absent->u16, 0);
  EXPECT_TRUE(absent->list.empty());
}

TEST(JsonRecord, MembersByExactNameOnceEach) {
  // `Text` is merely an unknown member and is skipped, so the fault is the missing `text`,
  // reported at the closing brace. A duplicate is reported where the second name starts, and a
  // first value of null still counts as given. Skipped values may hold anything, but must be
  // well-formed JSON.
  struct Case {
    std::string_view body, fault;
  } cases[] = {
      {R"({"Text":"a"})", "missing member `text` in struct Sample at line 1 column 12"},
      {R"({})", "missing member `text` in struct Sample at line 1 column 2"},
      {R"({"text":"a","text":"a"})", "duplicate member `text` in struct Sample at line 1 column 13"},
      {R"({"text":"a","note":null,"note":"x"})", "duplicate member `note` in struct Sample at line 1 column 25"},
      {R"({"te\u0078t":"a"})", ""},  // escapes are resolved before names are compared
      {R"({"text":"a","other":{"deep":[1,{"x":null}],"s":"\u0041"},"more":[]})", ""},
      {R"({"text":"a","other":[1,}]})", "syntax error: expected a value"},
      {R"({"text":"a","other":{"x" 1}})", "syntax error: expected `:`"},
      {R"({"text":"a","other":{1:2}})", "syntax error: expected a member name"},
      {R"({"text":"a","other":tru})", "syntax error: invalid literal"},
      {R"({"text":"a","other":01})", "syntax error: invalid number"},
      {R"({"text":"a",})", "syntax error: trailing comma"},
      {R"({"text":"a" "u16":1})", "syntax error: expected `,` or `}`"},
  };
  for (const auto& c : cases) {
    const std::string fault = fault_of(c.body);
    // An empty expectation demands an empty fault, since starts_with alone would hold for every
    // text.
    EXPECT_TRUE(c.fault.empty() ? fault.empty() : fault.starts_with(c.fault)) << c.body << " gave " << fault;
  }
}

TEST(JsonRecord, MalformedLiteralsAreSyntaxFaultsWhereverTheyStand) {
  // A literal is malformed JSON whatever value was expected there: never a value of the wrong type.
  struct Case {
    // The column shows how far the word matched. `tru` before a brace is reported at its start,
    // column 9, while `falsey` and `nullx` match a whole word first and are reported at the extra
    // letter. A text that ends inside a word is an early end of input, one column past the last
    // character.
    std::string_view body, fault;
  } cases[] = {
      {"nope", "syntax error: invalid literal at line 1 column 1"},
      {"tru", "unexpected end of input at line 1 column 4"},
      {"falsey", "syntax error: invalid literal at line 1 column 6"},
      {R"({"text":nul})", "syntax error: invalid literal at line 1 column 9"},
      {R"({"text":nope})", "syntax error: invalid literal at line 1 column 9"},
      {R"({"text":tru})", "syntax error: invalid literal at line 1 column 9"},
      {R"({"text":nullx})", "syntax error: invalid literal at line 1 column 13"},
      {R"({"text":"a","u16":fals})", "syntax error: invalid literal at line 1 column 19"},
      {R"({"text":"a","flag":ture})", "syntax error: invalid literal at line 1 column 20"},
      {R"({"text":"a","note":nil})", "syntax error: invalid literal at line 1 column 20"},
      {R"({"text":"a","list":nan})", "syntax error: invalid literal at line 1 column 20"},
      {R"(["a",nop])", "syntax error: invalid literal at line 1 column 6"},
      // Well-formed literals of the wrong type stay type faults.
      {R"({"text":null})", "invalid type: null, expected a string in member `text` of struct Sample"},
      {R"({"text":true})", "invalid type: boolean, expected a string in member `text` of struct Sample"},
      {"false", "invalid type: boolean, expected struct Sample at line 1 column 1"},
      {R"({"text":"a","flag":null})", "invalid type: null, expected a boolean"},
  };
  for (const auto& c : cases) {
    const std::string fault = fault_of(c.body);
    EXPECT_TRUE(fault.starts_with(c.fault)) << c.body << " gave " << fault;
  }
}

TEST(JsonRecord, DocumentShapeAndEndings) {
  struct Case {
    std::string_view body, fault;
  } cases[] = {
      {"", "unexpected end of input at line 1 column 1"},
      {" \n\t ", "unexpected end of input at line 2 column 3"},
      {R"({"text":"a")", "unexpected end of input at line 1 column 12"},
      {R"({"text":"a)", "unexpected end of input at line 1 column 11"},
      {"\xEF\xBB\xBF{\"text\":\"a\"}", "syntax error: expected a value at line 1 column 1"},
      {R"("text")", "invalid type: string, expected struct Sample at line 1 column 1"},
      {"  42", "invalid type: number, expected struct Sample at line 1 column 3"},
      {"null", "invalid type: null, expected struct Sample at line 1 column 1"},
      {"{\"text\":\"a\"} \r\n ", ""},
      {R"({"text":"a"}x)", "trailing characters at line 1 column 13"},
      {R"({"text":"a"}{})", "trailing characters at line 1 column 13"},
      {"{\n  \"text\": \"a\",\n  \"u16\": \"1\"\n}",
       "invalid type: string, expected u16 in member `u16` of struct Sample "
       "at line 3 column 10"},
  };
  for (const auto& c : cases) EXPECT_EQ(fault_of(c.body), c.fault) << c.body;
}

TEST(JsonRecord, PositionalForm) {
  // All nine values in row order; the null in eighth place is allowed because that row is `note`.
  auto r = parse_json_body<Sample>(R"(["a", 7, 8, 9, -1, 0.5, true, null, ["x"]])");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->text, "a");
  EXPECT_EQ(r->u16, 7);
  EXPECT_EQ(r->i64, -1);
  EXPECT_FALSE(r->note);
  EXPECT_EQ(r->list, std::vector<std::string>{"x"});

  auto short_form = parse_json_body<Sample>(R"(["a", 7])");
  ASSERT_TRUE(short_form);
  EXPECT_EQ(short_form->u16, 7);
  EXPECT_EQ(short_form->u32, 0u);

  // The minimum is one value, yet the fault names the full count of nine.
  EXPECT_EQ(fault_of("[]"), "invalid length 0, expected struct Sample with 9 elements at line 1 column 2");
  // A tenth value is refused at its own start, column 29, rather than ignored.
  EXPECT_EQ(fault_of(R"(["a",1,2,3,4,5,true,null,[],"extra"])"), "trailing characters at line 1 column 29");
  EXPECT_EQ(fault_of(R"([null])"),
            "invalid type: null, expected a string in member `text` of struct Sample at line 1 "
            "column 2");
}

TEST(JsonRecord, NestingLimitCountsRecordsNotSkippedValues) {
  // Wraps `levels` - 1 records, each with a one-element list, around an innermost `{}` that adds
  // no list.
  auto nested = [](int levels) {
    std::string s;
    for (int i = 1; i < levels; ++i) s += R"({"kids":[)";
    s += "{}";
    for (int i = 1; i < levels; ++i) s += "]}";
    return s;
  };
  // Each level is a record and a list: 64 records are 127 levels.
  EXPECT_TRUE(parse_json_body<Node>(nested(64)));
  // 65 records and the 64 lists between them make 129 levels, one more than allowed.
  auto deep = parse_json_body<Node>(nested(65));
  ASSERT_FALSE(deep);
  EXPECT_TRUE(deep.error().starts_with("nesting deeper than 128 levels at line 1 column ")) << deep.error();

  // The unknown member `x` is skipped, so its 100000 open arrays do not count towards the limit.
  const std::string skipped = R"({"text":"a","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(fault_of(skipped), "");
  // The text before the brackets is 16 characters long, so the brace where a value should stand is
  // at column 16 + 100000 + 1.
  const std::string broken = R"({"text":"a","x":)" + std::string(100000, '[') + "}";
  EXPECT_TRUE(fault_of(broken).starts_with("syntax error: expected a value at line 1 column 100017"))
      << fault_of(broken);
}

TEST(JsonRecord, StringsAreStrictUtf8) {
  // The bytes ED A0 80 would encode a surrogate, which UTF-8 forbids. A bad byte or hex digit is
  // reported at its own column, but a lone surrogate only after the escape that shows no pair can
  // follow: column 16 after one escape, 22 after two.
  struct Case {
    std::string_view body, fault;
  } cases[] = {
      {"{\"text\":\"caf\xC3\xA9\"}", ""},
      {"{\"text\":\"a\xFF\"}", "syntax error: invalid UTF-8 in a string at line 1 column 11"},
      {"{\"text\":\"a\xED\xA0\x80\"}", "syntax error: invalid UTF-8 in a string at line 1 column 11"},
      {"{\"text\":\"a\tb\"}", "syntax error: control character in a string at line 1 column 11"},
      {R"({"text":"\x"})", "syntax error: invalid escape at line 1 column 11"},
      {R"({"text":"\u12G4"})", "syntax error: invalid escape at line 1 column 14"},
      {R"({"text":"\udc00"})", "syntax error: lone surrogate in an escape at line 1 column 16"},
      {R"({"text":"\ud800x"})", "syntax error: lone surrogate in an escape at line 1 column 16"},
      {R"({"text":"\ud800\u0041"})", "syntax error: lone surrogate in an escape at line 1 column 22"},
      {R"({"text":"\ud800)", "unexpected end of input at line 1 column 16"},
  };
  for (const auto& c : cases) EXPECT_EQ(fault_of(c.body), c.fault) << c.body;
}

TEST(JsonRecord, FaultsNeverQuoteStringValues) {
  for (std::string_view body :
       {R"({"u16":"SECRET","text":"SECRET"})", R"({"text":"SECRET","text":"SECRET"})",
        R"({"text":"SECRET","flag":"SECRET"})", R"("SECRET")", R"(["SECRET",1,2,3,4,5,6,7,8,"SECRET"])",
        R"({"text":"SECRET","list":["SECRET",1]})", R"({"SECRET":"SECRET"})"}) {
    const std::string fault = fault_of(body);
    // The body has to fail, or the search below would pass on an empty text.
    EXPECT_NE(fault, "") << body;
    EXPECT_EQ(fault.find("SECRET"), std::string::npos) << fault;
  }
}

TEST(JsonRecord, WritesMembersInDeclaredOrder) {
  Sample s;
  s.text = "t";
  s.u16 = 5;
  s.i64 = -5;
  s.note = "n";
  s.list = {"a"};
  // A double keeps its fraction when dumped, so zero is written as 0.0 and not as 0.
  EXPECT_EQ(to_ordered_json(s).dump(),
            R"({"text":"t","u16":5,"u32":0,"u64":0,"i64":-5,"f64":0.0,"flag":false,"note":"n","list":["a"]})");
  // A row made by json::optional writes null for an empty member and does not leave it out.
  s.note.reset();
  EXPECT_NE(to_ordered_json(s).dump().find(R"("note":null)"), std::string::npos);
}

TEST(JsonRecord, ViewsShowMembersAlwaysWhenPresentOrComputed) {
  // In the second row the outer optional of `wet` is filled and the inner one is empty, which
  // gives null; an empty outer one leaves the member out. NaN and infinity are written as null, as
  // JSON has no form for them.
  struct Case {
    Shown view;
    std::string_view written;
  } cases[] = {
      {{}, R"({"level":null})"},
      {{2.5, "n", std::optional<bool>(), {"a", "b"}}, R"({"level":2.5,"note":"n","wet":null,"tagCount":2})"},
      {{std::nan(""), std::nullopt, true, {}}, R"({"level":null,"wet":true})"},
      {{-std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt, {}}, R"({"level":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_ordered_json(c.view).dump(), c.written);
  // Written-only members are skipped when read, whatever they hold.
  EXPECT_TRUE(parse_json_body<Shown>(R"({"level":"x","note":[1,{}],"tagCount":null})").has_value());
}

}  // namespace
}  // namespace hub
