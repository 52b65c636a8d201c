#pragma once

// How the LAN HTTP proxy reads a device's answer: the caps on its head and body, the interim
// answers it passes over, and the answer the page gets ({status, body, headers}, the headers it
// can show and the body decoded as a browser would). Nothing here touches a socket, so any bytes a
// LAN device answers can be read through it alone.

#include <cstdint>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <nlohmann/json.hpp>

namespace app::native {

// A LAN device's answer is read whole into memory: its head may be 64 KiB at most and its body
// 16 MiB; a larger body fails like any other body that cannot be read.
inline constexpr std::uint32_t lan_response_head_cap = 65'536;
inline constexpr std::uint64_t lan_response_body_cap = 16 * 1024 * 1024;

using LanResponse = boost::beast::http::response<boost::beast::http::string_body>;
using LanResponseParser = boost::beast::http::response_parser<boost::beast::http::string_body>;

// Sets a fresh parser up for the next answer: the caps, and no body after the head of an answer to
// HEAD.
void prepare_lan_response_parser(LanResponseParser& parser, bool head_request);

// Whether the head read is an interim answer (1xx other than 101), after which the final one
// follows.
bool is_interim_status(unsigned status);

// The page's answer: `status`; `body` decoded by the charset of a visible-ASCII Content-Type (UTF-8
// when none or unknown, a byte-order mark overriding it); `headers` by lower-case name, each the
// last value of that name made of tab and visible ASCII only.
nlohmann::ordered_json lan_http_answer(const LanResponse& response);

}  // namespace app::native
