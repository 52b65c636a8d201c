#pragma once

// The client of the Starlink dish's local gRPC service: plain TCP, HTTP/2 from the first byte
// (no TLS, no upgrade), one unary call per connection. Every call opens its own connection and
// keeps nothing; calls share no state, so several may run at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "hub/position/nmea_fix.hpp"
#include "hub/routers/dish_messages.hpp"

namespace hub {

struct DishClient {
  std::string host;
  std::uint16_t port = 0;
  std::chrono::milliseconds call_limit{10'000};  // the whole call, from connecting to decoding
};

// The host trimmed, or 192.168.100.1 when nothing is left; port 0 is 9200; a limit of 10 s.
DishClient starlink_client(std::string_view host, std::uint16_t port);

// The most of an answer body a call collects; a larger one ends the call.
inline constexpr std::size_t dish_answer_limit = 4 * 1024 * 1024;

using DishResult = std::expected<dish::Response, std::string>;

// One unary call without a time limit of its own: the decoded answer, or the sentence a member
// sees. A test hook: the hub itself calls only the timed form below, whose deadline also bounds the
// connection. A non-zero gRPC status (headers, trailers or the answer's `status`) is a failure.
boost::asio::awaitable<DishResult> dish_grpc_call(DishClient client, DishRequestKind kind);

// The same call, abandoned (its connection dropped) when the client's limit passes first.
boost::asio::awaitable<DishResult> dish_call_timed(DishClient client, DishRequestKind kind);

boost::asio::awaitable<std::expected<dish::DishGetStatusResponse, std::string>> read_dish_status(DishClient client);

// The dish's position: a fix, no fix (a success without a position), or a failure.
boost::asio::awaitable<std::expected<std::optional<NmeaFix>, std::string>> read_dish_location(DishClient client);

// The fix of a location answer: none without a usable latitude and longitude (0, 0 included);
// `sigma_m` is the accuracy when it is finite and not below zero.
std::optional<NmeaFix> dish_location_fix(const dish::GetLocationResponse& answer);

}  // namespace hub
