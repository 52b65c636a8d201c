#pragma once

// Downloads from the release host and the web app's channel: GET over HTTPS only, with the
// certificate and host name checked (the cloud client's rules), following redirects only to
// other HTTPS addresses, with a cap on each answer.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "hub/cloud/cloud_http.hpp"
#include "hub/cloud/cloud_http_capped.hpp"

namespace hub {

inline constexpr int release_redirect_limit = 10;

struct ReleaseFetch {
  std::string final_url;  // the address that gave the answer, after every redirect
  CloudHttpResponse response;
};

// GET `url`, following 301, 302, 303, 307 and 308 (at most release_redirect_limit of them); the
// last answer, whatever its status. An address or redirect that is not HTTPS fails. Each request
// has the client's time limit, or `time_limit`.
boost::asio::awaitable<std::expected<ReleaseFetch, CloudHttpFailure>> fetch_release_file(
    const CloudHttpClient& client, std::string url, std::size_t cap,
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

}  // namespace hub
