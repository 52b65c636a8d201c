#pragma once

// What the hub and the tray agree on about where the hub lives on this machine.

#include <string_view>

namespace common {

// The state base used when the environment names none; the hub's product folder, and with it the
// installed executable, lie below it.
inline constexpr std::string_view fallback_state_base = "/var/lib/ovik";

}  // namespace common
