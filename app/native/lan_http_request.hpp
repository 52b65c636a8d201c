#pragma once

// The page's exchanges with devices on the LAN (the hub's local API, a router and its agent,
// gateways and sensors): `lan_http_request` for plain HTTP, which the web view's own HTTP cannot
// reach, and `lan_https_request` for HTTPS. Only LAN IPv4 targets are dialled, and only the
// address that was checked, in the same step: a name is resolved once, every address it gives
// must be a LAN address, and the request goes to the first, the name still naming the device
// (in Host, and over HTTPS for SNI and its certificate).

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

// The same command for https URLs, through the app's HTTPS client (the device's certificate
// checked for the URL's host against the system's authorities): the same arguments and answer.
// A redirect is followed only to an https address that passes the same check.
boost::asio::awaitable<Answer> lan_https_request(NativeCall& call);

}  // namespace app::native
