#pragma once

// `lan_http_request`: the page's plain-HTTP exchanges with devices on the LAN (the hub's local API,
// a router's agent, gateways and sensors), which the web view's own HTTP cannot reach. Only LAN
// IPv4 targets are dialled, and only the address that was checked: a name is resolved once, every
// address it gives must be a LAN address, and the request goes to the first.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "app/base/native_call.hpp"
#include "app/native/whatwg_url.hpp"

namespace app::native {

// The address to dial for a URL's host and port, or the sentence that refuses it.
boost::asio::awaitable<std::expected<boost::asio::ip::tcp::endpoint, std::string>> resolve_lan_target(
    const UrlHost& host, std::uint16_t port);

// The command: reads `url`, `method`, `headers`, `body` and `timeoutMs`, and answers
// {status, body, headers}.
boost::asio::awaitable<Answer> lan_http_request(NativeCall& call);

// `check_lan_url`: the same target check for a URL of any scheme, without a request. The page asks
// it before an https exchange with a LAN device goes through the web view's own HTTP, which would
// dial any host. Reads `url`; answers the LAN address the host stands for, or the refusal.
boost::asio::awaitable<Answer> check_lan_url(NativeCall& call);

}  // namespace app::native
