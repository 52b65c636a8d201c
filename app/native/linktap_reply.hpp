#pragma once

// How the app reads a LinkTap gateway's reply to a raw post (the text after its head) and to the
// discovery probe (whether it reads as a gateway's). Nothing here touches a socket, so any bytes a
// LAN device answers can be read through it alone.

#include <cstddef>
#include <string>
#include <string_view>

namespace app::native {

// A gateway's answer to {"cmd":0} is a few hundred bytes: a device that keeps sending is judged on
// the first 64 KiB.
inline constexpr std::size_t linktap_probe_reply_cap = 65'536;

// The text after the reply's first "\r\n\r\n", else after its first "\n\n", else the whole reply.
std::string_view linktap_reply_body(std::string_view reply);

// Whether a whole reply (status line, headers and body) reads as a gateway's: valid UTF-8
// holding "ret" or "result" (with their quotation marks), taplinkerId or gw_id.
bool looks_like_linktap_reply(std::string_view reply);

// A probe's reply cut to the cap, less a character the cut split.
void cut_probe_reply(std::string& reply);

}  // namespace app::native
