#pragma once

// The page's two commands about the system's location service.

#include <boost/asio/awaitable.hpp>

#include "app/base/native_call.hpp"

namespace app::native {

// Opens the desktop's location settings (GNOME's Location panel, else whatever the desktop's
// opener does with its settings address) without waiting for them; null once the program has
// started, else the system's text for the failed start.
Answer open_os_location_settings(const NativeCall& call);

// There is no native position service here: always "Native location is only implemented on macOS."
boost::asio::awaitable<Answer> macos_current_position(NativeCall& call);

}  // namespace app::native
