/*
 * Wraps a dish request in gRPC's five-byte message prefix, unwraps the answer, and turns the
 * reply's status fields into a code, a message and a sentence for the member. The functions share
 * no state. Both header readers go through printable_field, so to them a missing field and one
 * with odd bytes look the same.
 */
#include "hub/routers/dish_grpc_frames.hpp"

#include <fmt/format.h>

#include "common/utf8_text.hpp"
#include "hub/core/numbers.hpp"
#include "hub/core/text.hpp"

namespace hub {
namespace {

// The first value of a field, unless it holds a byte that is neither visible ASCII nor a tab.
std::optional<std::string_view> printable_field(const GrpcHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (key != name) continue;
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte != '\t' && (byte < 32 || byte > 126)) return std::nullopt;
    }
    // The first field with the name decides: a bad value ends the search even if a later one would
    // pass. The view points into the headers, which must outlive it.
    return std::string_view(value);
  }
  return std::nullopt;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string grpc_request_frame(DishRequestKind kind) {
  const std::string message = encode_dish_request(kind);
  std::string frame(5, '\0');
  // The length is four bytes, big-endian. Filling just the last one holds up to 255, and
  // encode_dish_request gives three bytes.
  frame[4] = static_cast<char>(message.size());
  return frame + message;
}

std::expected<std::string_view, std::string> check_dish_frame(std::string_view body) {
  if (body.size() < 5) return std::unexpected("the dish sent an empty answer");
  if (body[0] != 0) return std::unexpected("the dish sent a compressed answer, which this hub does not read");
  std::uint64_t length = 0;
  for (std::size_t i = 1; i < 5; ++i) length = (length << 8) | static_cast<unsigned char>(body[i]);
  // The size is at least 5 here, so the subtraction cannot wrap; adding 5 to the announced length
  // is avoided.
  if (body.size() - 5 < length) return std::unexpected("the dish's answer was cut short");
  // The result is a view into the caller's body and is valid only while those bytes live.
  return body.substr(5, static_cast<std::size_t>(length));
}

std::optional<std::int32_t> read_grpc_status(const GrpcHeaders& headers) {
  const auto value = printable_field(headers, "grpc-status");
  if (!value) return std::nullopt;
  return parse_integer<std::int32_t>(trim_unicode(*value));
}

std::string read_grpc_message(const GrpcHeaders& headers) {
  const auto value = printable_field(headers, "grpc-message");
  if (!value) return {};
  std::string bytes;
  for (std::size_t i = 0; i < value->size(); ++i) {
    const char c = (*value)[i];
    // An escape needs two hex digits after the sign. Otherwise the sign is kept as text, so "100%"
    // and "%zz" come through unchanged.
    if (c == '%' && i + 2 < value->size()) {
      const int high = hex_digit((*value)[i + 1]);
      const int low = hex_digit((*value)[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += c;
  }
  // UTF-8 is decoded after all escapes are undone, because one character can span several:
  // %E2%80%94 is a single dash.
  const std::string text = common::decode_utf8_lossy(bytes);
  return std::string(trim_unicode(text));
}

std::string dish_grpc_error_text(std::int32_t code, std::string_view message) {
  switch (code) {
    case 7:
      return std::string(dish_position_refused);
    case 12:
      return "the dish does not know that request — its firmware has moved; this hub needs updating";
    case 14:
      return "the dish is not available right now — it may be rebooting";
  }
  if (!message.empty()) return fmt::format("the dish answered: {} (gRPC {})", message, code);
  return fmt::format("the dish answered gRPC status {}", code);
}

}  // namespace hub
