#pragma once

// Downloading a router OS image into memory before anything reaches the router: HTTPS only (the
// server's certificate checked against the system's trusted roots, and its name or address),
// redirects followed only to https addresses, one time limit over the whole transfer, and a
// buffer reserved at the expected size that a longer answer can never grow. The image is kept
// only when its size and SHA-256 are those expected.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace app::router_ssh {

// From the connection to the last byte of the body, redirects included.
inline constexpr std::chrono::seconds ROUTER_OS_DOWNLOAD_TIME_LIMIT{300};

// The image at `url`, exactly `size` bytes whose SHA-256 is `sha256` (lower-case hex), or the
// sentence for the user.
boost::asio::awaitable<std::expected<std::string, std::string>> download_router_os_image(
    boost::asio::any_io_executor executor, std::string url, std::uint64_t size, std::string sha256,
    std::chrono::milliseconds time_limit = ROUTER_OS_DOWNLOAD_TIME_LIMIT);

}  // namespace app::router_ssh
