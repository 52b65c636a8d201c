/*
 * Turns the text of one websocket message into a typed frame in two steps. The record reader first
 * checks the JSON against a table of members, then the `type` string decides which members are
 * kept. A message that fails either step gives no frame, and the reader's error text is dropped
 * there; read_raw_frame is the way to see it.
 */
#include "hub/cloud/relay_frame.hpp"

namespace hub {

namespace {

using json::optional;
using json::required;

// The order is also that of the positional form: `n` is the ninth element of an array message, so
// moving an entry changes what arrays mean.
constexpr json::MemberSpec raw_frame_members[] = {
    required<&RawFrame::type>("type"), optional<&RawFrame::keys>("keys"), optional<&RawFrame::id>("id"),
    optional<&RawFrame::uid>("uid"),   optional<&RawFrame::role>("role"), optional<&RawFrame::method>("method"),
    optional<&RawFrame::path>("path"), optional<&RawFrame::body>("body"), optional<&RawFrame::n>("n"),
};

// The positional form needs the type and may stop after any later member.
constexpr json::RecordSpec raw_frame_spec{"RawFrame", raw_frame_members, 1};

// Treats an empty string like a missing or null one.
bool given(const std::optional<std::string>& text) {
  return text && !text->empty();
}

}  // namespace

const json::RecordSpec& record_spec(std::type_identity<RawFrame>) {
  return raw_frame_spec;
}

std::expected<RawFrame, std::string> read_raw_frame(std::string_view text) {
  return parse_json_body<RawFrame>(text);
}

std::optional<RelayFrame> parse_relay_frame(std::string_view text) {
  auto frame = read_raw_frame(text);
  if (!frame) return std::nullopt;
  // Missing or null keys still make a frame, with an empty list.
  if (frame->type == "keys") return RelayKeys{std::move(frame->keys).value_or(std::vector<MemberKey>{})};
  if (frame->type == "pong") return RelayPong{given(frame->n) ? frame->n : std::nullopt};
  if (frame->type == "call") {
    if (!given(frame->id) || !given(frame->uid) || !given(frame->role)) return std::nullopt;
    // An absent method, path or body becomes an empty string and does not reject the call.
    return RelayCall{*frame->id,
                     *frame->uid,
                     *frame->role,
                     frame->method.value_or(""),
                     frame->path.value_or(""),
                     frame->body.value_or("")};
  }
  return std::nullopt;
}

}  // namespace hub
