#pragma once

// `read_nmea`: one bounded sample of an NMEA 0183 feed on the LAN, over a TCP connection or a UDP
// listen, handed to the page as the raw text that arrived. Nothing is kept between calls.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "app/base/native_call.hpp"

namespace app::native {

// The sample's cap: reading stops once this much decoded text is in hand (it may exceed it by the
// decoding of one read, of at most this many bytes).
inline constexpr std::size_t nmea_sample_cap = 16'384;
inline constexpr std::size_t nmea_read_size = 2'048;

// The collection window for a `timeoutMs` argument: 5000 ms when absent, else clamped to
// 500..15000 ms.
std::chrono::milliseconds nmea_read_window(std::optional<std::uint64_t> timeout_ms);

// Collects text until the window ends, 16 KiB have arrived, or the feed stops. `protocol` exactly
// "udp" listens on `port` (any sender, `host` unused); anything else connects to `host`:`port`.
boost::asio::awaitable<std::expected<std::string, std::string>> read_nmea_once(std::string protocol, std::string host,
                                                                               std::chrono::milliseconds window,
                                                                               std::uint16_t port);

// The command: reads `host`, `port`, `protocol` and `timeoutMs`, then the sample.
boost::asio::awaitable<Answer> read_nmea(NativeCall& call);

}  // namespace app::native
