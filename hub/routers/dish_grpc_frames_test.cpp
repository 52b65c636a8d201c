/*
 * Checks the gRPC layer byte by byte: the request frames, the answer's prefix, the two status
 * fields and the sentences made from them. Most tests run a table of inputs through one function
 * and print the input or code on a mismatch, so a new case is one more row.
 */
#include "hub/routers/dish_grpc_frames.hpp"

#include <gtest/gtest.h>

#include "testing/protobuf_wire.hpp"

namespace hub {
namespace {

using testing_support::pb::hex;

TEST(DishGrpcFrame, RequestIsOneUncompressedMessageOfEightBytes) {
  // The first five bytes are the prefix: flag 0, then length 3. E2 3E is the varint 0x62 + (0x3E
  // << 7) = 8034, which is 1004 * 8 + 2, and the last 00 is the length of an empty nested message.
  EXPECT_EQ(hex(grpc_request_frame(DishRequestKind::get_status)), "00 00 00 00 03 E2 3E 00");
  EXPECT_EQ(hex(grpc_request_frame(DishRequestKind::reboot)), "00 00 00 00 03 CA 3E 00");
  EXPECT_EQ(hex(grpc_request_frame(DishRequestKind::get_device_info)), "00 00 00 00 03 82 3F 00");
  EXPECT_EQ(hex(grpc_request_frame(DishRequestKind::get_location)), "00 00 00 00 03 CA 3F 00");
}

TEST(DishGrpcFrame, AnswerBodyGivesItsFirstMessageOrWhyNot) {
  using namespace std::string_literals;
  const struct {
    // The rows use the s suffix because their bodies contain zero bytes, at which a plain literal
    // turned into a string would end.
    std::string body;
    std::expected<std::string, std::string> result;
  } cases[] = {
      {""s, std::unexpected("the dish sent an empty answer")},
      {"\x00\x00\x00\x00"s, std::unexpected("the dish sent an empty answer")},
      {"\x00\x00\x00\x00\x00"s, ""s},
      {"\x01\x00\x00\x00\x01x"s, std::unexpected("the dish sent a compressed answer, which this hub does not read")},
      {"\x00\x00\x00\x00\x04xyz"s, std::unexpected("the dish's answer was cut short")},
      {"\x00\x80\x00\x00\x00xyz"s, std::unexpected("the dish's answer was cut short")},
      {"\x00\xFF\xFF\xFF\xFFxyz"s, std::unexpected("the dish's answer was cut short")},
      {"\x00\x00\x00\x00\x02xy\x00\x00\x00\x00\x01z"s, "xy"s},
      {"\x00\x00\x00\x00\x02xyrest"s, "xy"s},
  };
  for (const auto& c : cases) {
    const auto result = check_dish_frame(c.body);
    if (c.result) {
      // A fatal check is needed here, since reading the value of a failed result on the next line
      // would be undefined.
      ASSERT_TRUE(result) << hex(c.body);
      EXPECT_EQ(*result, *c.result);
    } else {
      ASSERT_FALSE(result) << hex(c.body);
      EXPECT_EQ(result.error(), c.result.error());
    }
  }
}

// The value is trimmed before parsing, so " 7\t" gives 7, while 2147483648 is one past the largest
// signed 32-bit number and gives none. A no-break space does not reach the trimming: its bytes are
// above 126, so the field is refused first.
TEST(DishGrpcStatus, CodeIsATrimmedSigned32BitNumber) {
  const struct {
    std::optional<std::string> value;
    std::optional<std::int32_t> code;
  } cases[] = {
      {"0", 0},
      {"14", 14},
      {" 7\t", 7},
      {"+5", 5},
      {"-3", -3},
      {"abc", {}},
      {"", {}},
      {"7 7", {}},
      {"2147483648", {}},
      {"-2147483648", INT32_MIN},
      {"7\x01", {}},
      {"\xC2\xA0"
       "7",
       {}},
      {std::nullopt, {}},
  };
  for (const auto& c : cases) {
    GrpcHeaders headers{{"content-type", "application/grpc"}};
    // The field is left out altogether for nullopt, which keeps "absent" apart from "present but
    // empty".
    if (c.value) headers.emplace_back("grpc-status", *c.value);
    EXPECT_EQ(read_grpc_status(headers), c.code) << c.value.value_or("(absent)");
  }
}

// Raw bytes and escaped ones are treated differently: a raw é empties the message, while %E2%80%94
// becomes a dash. %FF is a valid escape but not valid UTF-8, so it turns into the replacement
// character. Trimming comes after unescaping, hence "%20edge%20" gives "edge".
TEST(DishGrpcStatus, MessageUndoesPercentEscapesAndTrims) {
  const struct {
    std::optional<std::string> value;
    std::string message;
  } cases[] = {
      {"not%20found", "not found"},
      {"100%", "100%"},
      {"50%2", "50%2"},
      {"%zz%4G", "%zz%4G"},
      {"sky %e2%80%94 blocked", "sky \xE2\x80\x94 blocked"},
      {"%E2%80%94", "\xE2\x80\x94"},
      {"bad %FF byte", "bad \xEF\xBF\xBD byte"},
      {"  padded\t", "padded"},
      {"%20edge%20", "edge"},
      {"line\nbreak", ""},
      {"caf\xC3\xA9", ""},
      {std::nullopt, ""},
  };
  for (const auto& c : cases) {
    GrpcHeaders headers;
    if (c.value) headers.emplace_back("grpc-message", *c.value);
    EXPECT_EQ(read_grpc_message(headers), c.message) << c.value.value_or("(absent)");
  }
}

// Codes 7, 12 and 14 have fixed sentences that drop the dish's own message; the other codes here
// quote it when there is one.
TEST(DishGrpcStatus, SentencesByCode) {
  const struct {
    std::int32_t code;
    std::string message;
    std::string text;
  } cases[] = {
      {7, "ignored",
       "the dish will not share its position — Starlink switched off local GPS access in May 2026 (Priority plans got "
       "it back in July; the Mini and V4 have no setting for it). Use another position source for this vessel"},
      {12, "", "the dish does not know that request — its firmware has moved; this hub needs updating"},
      {14, "Connection reset", "the dish is not available right now — it may be rebooting"},
      {5, "not found", "the dish answered: not found (gRPC 5)"},
      {5, "", "the dish answered gRPC status 5"},
      {-1, "odd", "the dish answered: odd (gRPC -1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(dish_grpc_error_text(c.code, c.message), c.text) << c.code;
}

}  // namespace
}  // namespace hub
