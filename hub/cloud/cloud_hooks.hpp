#pragma once

// What the cloud link asks of the parts of the hub above it, set once when the context is built:
// the cloud link posts batches for everyone, but the watch settings and what an answer steers
// belong to the position and valve parts.

#include <cstdint>
#include <functional>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

namespace hub {

class CloudHttpClient;

struct CloudLinkHooks {
  // The signature of the watch settings the hub holds, armed or not; 0 when it holds none.
  std::function<boost::asio::awaitable<std::uint64_t>()> anchor_signature;
  // Applies the settings and commands of a delivered answer, with the poster's own client.
  std::function<boost::asio::awaitable<void>(const CloudHttpClient&, const nlohmann::json&)> apply_answer;
};

}  // namespace hub
