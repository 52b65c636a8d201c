/*
 * Checks the dish request encoder and answer decoder against protobuf bytes assembled by hand, so
 * that wire details a normal serializer would not produce can be tested too. Tests that expect a
 * good answer go through two helpers, which unwrap the decoder's variant and record a test failure
 * if it holds the wrong alternative. Tests that expect an error call the decoder directly and
 * compare the exact text. The cases cover presence, merging, skipped fields, integer width,
 * nesting depth and malformed input. No state is shared, so the tests can run in any order.
 */
#include "hub/routers/dish_messages.hpp"

#include <gtest/gtest.h>

#include "testing/protobuf_wire.hpp"

namespace hub {
namespace {

namespace pb = testing_support::pb;
using pb::bytes_field;
using pb::float_field;
using pb::key;
using pb::status_answer;
using pb::uint_field;

// Uses ADD_FAILURE because the ASSERT macros return void and cannot be used in a function with a
// result. After a failure the caller gets an empty Response whose kind is monostate, so a later
// std::get for a message type throws and also fails the test.
dish::Response decoded(const std::string& bytes) {
  auto result = decode_dish_response(bytes);
  if (auto* failure = std::get_if<DishDecodeFailure>(&result)) {
    ADD_FAILURE() << failure->text;
    return {};
  }
  return std::get<dish::Response>(result);
}

// If decoding itself failed, two failures are recorded: the decoder's text from decoded, then the
// one here, because the empty Response holds no status. The pointer refers into the local
// response, so the result is returned as a copy.
dish::DishGetStatusResponse decoded_status(const std::string& bytes) {
  const auto response = decoded(bytes);
  const auto* status = std::get_if<dish::DishGetStatusResponse>(&response.kind);
  if (!status) {
    ADD_FAILURE() << "not a status answer";
    return {};
  }
  return *status;
}

// Opens depth groups of field 50 (wire type 3), puts one varint field in the innermost, and closes
// them all (wire type 4). Every group has the same number, so the end keys match without reversing
// any order.
std::string nested_groups(int depth) {
  std::string bytes;
  for (int i = 0; i < depth; ++i) bytes += key(50, 3);
  bytes += uint_field(1, 7);
  for (int i = 0; i < depth; ++i) bytes += key(50, 4);
  return bytes;
}

// A key is the field number shifted left by 3, plus wire type 2 for a length-delimited member. For
// reboot, 1001 * 8 + 2 = 8010; its low seven bits with the continuation bit give CA, the remaining
// 62 gives 3E, and the 00 is the empty message's length.
TEST(DishRequest, EachKindIsItsMemberKeyAndAnEmptyMessage) {
  const struct {
    DishRequestKind kind;
    std::string bytes;
  } cases[] = {
      {DishRequestKind::reboot, "CA 3E 00"},
      {DishRequestKind::get_status, "E2 3E 00"},
      {DishRequestKind::get_device_info, "82 3F 00"},
      {DishRequestKind::get_location, "CA 3F 00"},
  };
  for (const auto& c : cases) EXPECT_EQ(pb::hex(encode_dish_request(c.kind)), c.bytes);
}

TEST(DishDecode, StatusAnswerWithEveryFieldTheHubReads) {
  const std::string info = bytes_field(1, "ut01000000-00000000-00abcdef") + bytes_field(2, "rev4_prod1") +
                           bytes_field(3, "2026.11.1.mr1") + bytes_field(4, "NO");
  // One alert set, one sent as 0 and one set at the end of the list. The 0 must come back as a
  // present false, while an alert that was not sent, such as field 2, must stay absent.
  const std::string alerts = uint_field(1, 1) + uint_field(9, 0) + uint_field(23, 1);
  // The duration of 150 seconds in nanoseconds does not fit in 32 bits, so a decoder that narrowed
  // it would fail the check below.
  const std::string outage =
      uint_field(1, 6) + uint_field(2, 1'765'000'000'000'000'000) + uint_field(3, 150'000'000'000) + uint_field(4, 1);
  const std::string content =
      bytes_field(1, info) + bytes_field(2, uint_field(1, 86'400)) + float_field(1003, 0.25F) +
      bytes_field(1004, float_field(1, 0.0123F) + float_field(4, 600) + uint_field(5, 0) + float_field(9, 2)) +
      bytes_field(1005, alerts) + float_field(1007, 12'345'678) + float_field(1008, 2'000'000) +
      float_field(1009, 31.5F) + uint_field(1010, 0) + bytes_field(1014, outage) +
      bytes_field(1015, uint_field(1, 1) + uint_field(2, 14)) + uint_field(1016, 1000) + uint_field(1018, 1) +
      float_field(1057, 0.97F);
  const auto response = decoded(bytes_field(2, "") + uint_field(3, 42) + status_answer(content));
  ASSERT_TRUE(response.status);
  // An empty status message counts as arrived: the optional is set and both of its members are
  // absent.
  EXPECT_EQ(*response.status, dish::Status{});
  // Comparing an optional with a plain value also checks presence, since an empty optional equals
  // no value. The same holds for the checks below, including those against false.
  EXPECT_EQ(response.api_version, 42u);
  const auto& status = std::get<dish::DishGetStatusResponse>(response.kind);
  ASSERT_TRUE(status.device_info);
  EXPECT_EQ(status.device_info->id, "ut01000000-00000000-00abcdef");
  EXPECT_EQ(status.device_info->hardware_version, "rev4_prod1");
  EXPECT_EQ(status.device_info->software_version, "2026.11.1.mr1");
  EXPECT_EQ(status.device_info->country_code, "NO");
  EXPECT_EQ(status.device_state->uptime_s, 86'400u);
  EXPECT_EQ(status.pop_ping_drop_rate, 0.25F);
  // Exact comparison works because a float travels as its four bytes and is never rounded on the
  // way.
  EXPECT_EQ(status.obstruction_stats->fraction_obstructed, 0.0123F);
  EXPECT_EQ(status.obstruction_stats->currently_obstructed, false);
  EXPECT_EQ(status.alerts->motors_stuck, true);
  EXPECT_EQ(status.alerts->is_heating, false);
  EXPECT_EQ(status.alerts->no_ethernet_link, true);
  EXPECT_FALSE(status.alerts->thermal_shutdown);
  EXPECT_EQ(status.downlink_throughput_bps, 12'345'678.0F);
  EXPECT_EQ(status.uplink_throughput_bps, 2'000'000.0F);
  EXPECT_EQ(status.pop_ping_latency_ms, 31.5F);
  EXPECT_EQ(status.stow_requested, false);
  EXPECT_EQ(status.outage->cause, 6);
  EXPECT_EQ(status.outage->duration_ns, 150'000'000'000u);
  EXPECT_EQ(status.outage->did_switch, true);
  EXPECT_EQ(status.gps_stats->gps_valid, true);
  EXPECT_EQ(status.gps_stats->gps_sats, 14u);
  EXPECT_EQ(status.eth_speed_mbps, 1000u);
  EXPECT_EQ(status.is_snr_above_noise_floor, true);
  EXPECT_EQ(status.signal_quality, 0.97F);
}

// Zero bytes are a valid message, not an error.
TEST(DishDecode, EmptyMessageHasNoStatusAndNoKind) {
  const auto response = decoded("");
  EXPECT_FALSE(response.status);
  EXPECT_FALSE(response.api_version);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(response.kind));
}

// Covers an unknown field of each wire type. The group holds fields 1 and 2, which must not be
// taken for motors_stuck and thermal_shutdown. Known field 21 comes last, so it is read only if
// each skip consumed exactly the right number of bytes.
TEST(DishDecode, UnknownAlertFieldsAndGroupsAreSkipped) {
  const std::string group = key(30, 3) + uint_field(1, 5) + bytes_field(2, "x") + key(30, 4);
  const auto status = decoded_status(
      status_answer(bytes_field(1005, uint_field(7, 1) + uint_field(2, 1) + uint_field(24, 1) + group + key(40, 5) +
                                          "abcd" + key(41, 1) + "abcdefgh" + uint_field(21, 1))));
  ASSERT_TRUE(status.alerts);
  dish::DishAlerts expected;
  expected.thermal_shutdown = true;
  expected.router_water_detected = true;
  EXPECT_EQ(*status.alerts, expected);
}

// The second obstruction message carries only field 1: it overwrites 0.5 with 0.25 and leaves the
// flag from the first one in place. The plain float 1009 simply takes the later value, 30.
TEST(DishDecode, RepeatedMessageFieldMergesAndLaterScalarsWin) {
  const auto status =
      decoded_status(status_answer(bytes_field(1004, float_field(1, 0.5F) + uint_field(5, 1)) + float_field(1009, 20) +
                                   bytes_field(1004, float_field(1, 0.25F)) + float_field(1009, 30)));
  ASSERT_TRUE(status.obstruction_stats);
  EXPECT_EQ(status.obstruction_stats->fraction_obstructed, 0.25F);
  EXPECT_EQ(status.obstruction_stats->currently_obstructed, true);
  EXPECT_EQ(status.pop_ping_latency_ms, 30.0F);
}

TEST(DishDecode, AnotherKindMemberReplacesTheHeldOneAndTheSameOneMerges) {
  const std::string location = bytes_field(1017, bytes_field(1, pb::double_field(1, 59.9)));
  // The location is dropped when the first status member arrives; the second status member is
  // merged into the first, so both flags survive.
  auto status = decoded_status(location + status_answer(uint_field(1010, 1)) + status_answer(uint_field(1018, 0)));
  EXPECT_EQ(status.stow_requested, true);
  EXPECT_EQ(status.is_snr_above_noise_floor, false);

  // Back to a location answer: it starts afresh, without the earlier one's position.
  const auto response = decoded(location + status_answer("") + bytes_field(1017, pb::double_field(4, 3.5)));
  // The status member in between has no fields, yet its arrival alone is enough to discard the
  // first location.
  const auto& answer = std::get<dish::GetLocationResponse>(response.kind);
  EXPECT_FALSE(answer.lla);
  EXPECT_EQ(answer.sigma_m, 3.5);
}

TEST(DishDecode, ValuesKeepTheirPresenceAndWidth) {
  // A status code of 0 is kept as present, and the unknown field inside the reboot answer is
  // skipped without affecting its kind.
  const auto response = decoded(bytes_field(2, uint_field(1, 0)) + bytes_field(1001, uint_field(3, 9)));
  EXPECT_EQ(response.status->code, 0);
  EXPECT_FALSE(response.status->message);
  EXPECT_TRUE(std::holds_alternative<dish::RebootResponse>(response.kind));

  // A negative int32 is sent sign-extended to 64 bits, which takes ten varint bytes; keeping the
  // low 32 bits gives -12 again.
  const auto negative = decoded(bytes_field(2, uint_field(1, static_cast<std::uint64_t>(-12))));
  EXPECT_EQ(negative.status->code, -12);

  // 32-bit fields keep the low bits of the varint.
  const auto status =
      decoded_status(status_answer(bytes_field(1015, uint_field(2, (1ULL << 32) + 5)) +
                                   bytes_field(1014, uint_field(1, (1ULL << 32) + 3)) + bytes_field(2, "")));
  // 2^32 + 5 loses its upper half and leaves 5, without an error.
  EXPECT_EQ(status.gps_stats->gps_sats, 5u);
  EXPECT_EQ(status.outage->cause, 3);
  ASSERT_TRUE(status.device_state);
  EXPECT_FALSE(status.device_state->uptime_s);

  const auto location = decoded(bytes_field(1017, bytes_field(1, pb::double_field(3, 12))));
  const auto& lla = std::get<dish::GetLocationResponse>(location.kind).lla;
  ASSERT_TRUE(lla);
  // Missing coordinates must not turn into 0, which would be a real place.
  EXPECT_FALSE(lla->lat);
  EXPECT_FALSE(lla->lon);
  EXPECT_EQ(lla->alt, 12.0);

  // Member 1004 of an answer is the device info, although the request uses 1004 to ask for the
  // status.
  const auto info = decoded(bytes_field(1004, bytes_field(1, bytes_field(2, "mini1_prod2"))));
  EXPECT_EQ(std::get<dish::GetDeviceInfoResponse>(info.kind).device_info->hardware_version, "mini1_prod2");
}

// 100 open groups are accepted and the 101st fails. The text has no field path because the groups
// belong to an unknown field.
TEST(DishDecode, GroupsNestUpToTheRecursionBudget) {
  EXPECT_TRUE(std::holds_alternative<dish::Response>(decode_dish_response(nested_groups(100))));
  const auto too_deep = decode_dish_response(nested_groups(101));
  ASSERT_TRUE(std::holds_alternative<DishDecodeFailure>(too_deep));
  EXPECT_EQ(std::get<DishDecodeFailure>(too_deep).text, "failed to decode Protobuf message: recursion limit reached");
}

// The path grows outwards as the error passes each enclosing known field. Errors in a key or an
// unknown field add no name of their own, so at the top level their text has no path.
TEST(DishDecode, FailuresNameTheFieldPathInnermostFirst) {
  const std::string prefix = "failed to decode Protobuf message: ";
  // Overruns give different texts. A value running past the whole input is a buffer underflow,
  // while one that ends inside the input but beyond its message's announced length is reported as
  // length exceeded. In 12 02 08 96 01 the message claims two bytes, but its varint 96 01 ends on
  // the third. A varint's tenth byte may be at most 1, because nine bytes already hold 63 of the
  // 64 bits.
  const struct {
    const char* name;
    // Literals containing a zero byte need an explicit length, or the string would end there. Some
    // are split after a hex escape because the escape would otherwise swallow following letters
    // such as A or ab as further digits.
    std::string bytes;
    // Holds only the part after the common prefix, which the loop adds.
    std::string text;
  } cases[] = {
      {"flag sent length-delimited", status_answer(bytes_field(1005, bytes_field(1, "x"))),
       "DishAlerts.motors_stuck: DishGetStatusResponse.alerts: Response.kind: invalid wire type: LengthDelimited "
       "(expected Varint)"},
      {"unread field with a wrong wire type", status_answer(float_field(1018, 1)),
       "DishGetStatusResponse.is_snr_above_noise_floor: Response.kind: invalid wire type: ThirtyTwoBit (expected "
       "Varint)"},
      {"kind member as a varint", uint_field(2004, 1),
       "Response.kind: invalid wire type: Varint (expected LengthDelimited)"},
      {"float sent as 64 bits", status_answer(pb::double_field(1009, 1)),
       "DishGetStatusResponse.pop_ping_latency_ms: Response.kind: invalid wire type: SixtyFourBit (expected "
       "ThirtyTwoBit)"},
      {"double as a group", bytes_field(1017, key(4, 3) + key(4, 4)),
       "GetLocationResponse.sigma_m: Response.kind: invalid wire type: StartGroup (expected SixtyFourBit)"},
      {"known field as an end group", key(3, 4), "Response.api_version: invalid wire type: EndGroup (expected Varint)"},
      {"key above 32 bits", pb::varint(1ULL << 32), "invalid key value: 4294967296"},
      {"wire type 6", key(9, 6), "invalid wire type value: 6"},
      {"wire type 7 in a nested message", status_answer(key(9, 7)), "Response.kind: invalid wire type value: 7"},
      {"field number 0", std::string("\x00\x01", 2), "invalid tag value: 0"},
      {"end group with no open group", key(9, 4), "unexpected end group tag"},
      {"end group of another field", key(9, 3) + key(8, 4), "unexpected end group tag"},
      {"varint cut off", std::string("\x18\x80", 2), "Response.api_version: invalid varint"},
      {"varint over ten bytes", "\x18" + std::string(10, '\xFF') + "\x01", "Response.api_version: invalid varint"},
      {"tenth varint byte above 1", "\x18" + std::string(9, '\xFF') + "\x02", "Response.api_version: invalid varint"},
      {"key cut off", "\xE2", "invalid varint"},
      {"unknown field longer than the input", key(99, 2) + "\x05" + "ab", "buffer underflow"},
      {"unknown 64-bit value cut off", key(99, 1) + "abc", "buffer underflow"},
      {"float cut off", status_answer(key(1003, 5) + "ab"),
       "DishGetStatusResponse.pop_ping_drop_rate: Response.kind: buffer underflow"},
      {"string longer than the input", bytes_field(2, bytes_field(2, "")).substr(0, 3) + "\x0A" + "A",
       "Status.message: Response.status: buffer underflow"},
      {"message longer than the input", key(2004, 2) + pb::varint(1ULL << 40), "Response.kind: buffer underflow"},
      {"last field past the announced length", "\x12\x02\x08\x96\x01", "Response.status: delimited length exceeded"},
      {"nested skip past the announced length", status_answer(key(1005, 2) + "\x02" + key(99, 0) + "\x01"),
       "DishGetStatusResponse.alerts: Response.kind: delimited length exceeded"},
      {"serial not UTF-8", status_answer(bytes_field(1, bytes_field(1, "\xC3\x28"))),
       "DeviceInfo.id: DishGetStatusResponse.device_info: Response.kind: invalid string value: data is not UTF-8 "
       "encoded"},
      {"status message not UTF-8", bytes_field(2, bytes_field(2, "\xED\xA0\x80")),
       "Status.message: Response.status: invalid string value: data is not UTF-8 encoded"},
      {"failure after good fields", bytes_field(2, uint_field(1, 0)) + status_answer(uint_field(1010, 1)) + key(9, 4),
       "unexpected end group tag"},
  };
  for (const auto& c : cases) {
    const auto result = decode_dish_response(c.bytes);
    // Stops the whole test at the first row that decodes, as the std::get below would throw; a
    // mere text mismatch lets the remaining rows run.
    ASSERT_TRUE(std::holds_alternative<DishDecodeFailure>(result)) << c.name;
    const auto& failure = std::get<DishDecodeFailure>(result);
    EXPECT_EQ(failure.text, prefix + c.text) << c.name;
    EXPECT_EQ(dish_decode_error(failure), "the dish's answer could not be decoded: " + prefix + c.text) << c.name;
  }
}

}  // namespace
}  // namespace hub
