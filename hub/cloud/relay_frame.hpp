#pragma once

// Frames the cloud sends over the relay websocket: read strictly as RawFrame, then sorted by type.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "hub/core/config_records.hpp"
#include "hub/core/json_record.hpp"

namespace hub {

// One text message from the cloud. `type` is "keys", "pong" or "call"; the other members belong to
// one kind each and are read (with their types checked) whatever the kind.
struct RawFrame {
  std::string type;
  std::optional<std::vector<MemberKey>> keys;
  std::optional<std::string> id;
  std::optional<std::string> uid;
  std::optional<std::string> role;
  std::optional<std::string> method;
  std::optional<std::string> path;
  std::optional<std::string> body;  // the request record's JSON, held in a string
  std::optional<std::string> n;     // the nonce of the ping being answered
};

const json::RecordSpec& record_spec(std::type_identity<RawFrame>);

std::expected<RawFrame, std::string> read_raw_frame(std::string_view text);

// What a frame hands the relay session.
struct RelayKeys {
  std::vector<MemberKey> keys;
};
struct RelayPong {
  std::optional<std::string> nonce;
};
struct RelayCall {
  std::string id, uid, role, method, path, body;
};
using RelayFrame = std::variant<RelayKeys, RelayPong, RelayCall>;

// The frame sorted by its exact `type`, or none for a frame that fails to read, has another type,
// or is a call without id, uid or role. Never fails.
std::optional<RelayFrame> parse_relay_frame(std::string_view text);

}  // namespace hub
