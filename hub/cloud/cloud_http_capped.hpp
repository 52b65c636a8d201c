#pragma once

// The cloud client's request with a cap of the caller's choosing, telling an answer over the cap
// from other failures: the release and web app downloads size their caps per file.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "hub/cloud/cloud_http.hpp"

namespace hub {

struct CloudHttpFailure {
  std::string message;  // the sentence, as CloudHttpClient::send gives it
  bool too_large = false;
  std::optional<std::uint64_t> declared_length;  // a declared length over the cap, refused before the body
};

// `request` on `client` (its TLS rules, and its time limit unless `time_limit` names another), with
// at most `cap` bytes of answer body.
boost::asio::awaitable<std::expected<CloudHttpResponse, CloudHttpFailure>> send_capped(
    const CloudHttpClient& client, CloudHttpRequest request, std::size_t cap,
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

}  // namespace hub
