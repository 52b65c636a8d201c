#pragma once

// The gRPC layer of a dish call: the request's message frame, the answer's frame, and the status
// the dish reports in its headers or trailers, with the sentences a member sees for it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hub/routers/dish_messages.hpp"

namespace hub {

// Header or trailer fields as they arrived (names in lower case, as HTTP/2 sends them).
using GrpcHeaders = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view dish_grpc_path = "/SpaceX.API.Device.Device/Handle";

// One uncompressed gRPC message holding the kind's `Request`: eight bytes.
std::string grpc_request_frame(DishRequestKind kind);

// The first message of an answer body (bytes after it are ignored), or why there is none.
std::expected<std::string_view, std::string> check_dish_frame(std::string_view body);

// "grpc-status" as a signed 32-bit code; none when absent or not a number.
std::optional<std::int32_t> read_grpc_status(const GrpcHeaders& headers);

// "grpc-message" with its percent escapes undone and white space trimmed; empty when absent.
std::string read_grpc_message(const GrpcHeaders& headers);

// The dish's refusal to share its position (gRPC status 7); callers recognise it by this text.
inline constexpr std::string_view dish_position_refused =
    "the dish will not share its position — Starlink switched off local GPS access in May 2026 (Priority plans got "
    "it back in July; the Mini and V4 have no setting for it). Use another position source for this vessel";

// The sentence for a gRPC status other than 0.
std::string dish_grpc_error_text(std::int32_t code, std::string_view message);

}  // namespace hub
