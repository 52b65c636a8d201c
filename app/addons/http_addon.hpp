#pragma once

// The front end's HTTP add-on ("plugin:http|…"): https requests within the command's scope,
// through the app's one HTTPS client (certificates and host names checked against the system's
// authorities, no cookies kept, the body held in memory capped). A request is prepared (`fetch`),
// sent (`fetch_send`), and its body read (`fetch_read_body`); either may be cancelled.

#include <cstddef>
#include <memory>

#include "app/addons/addon.hpp"

namespace app {

// The most of an answer's body held in memory.
inline constexpr std::size_t http_body_cap = 32 * 1024 * 1024;

}  // namespace app
