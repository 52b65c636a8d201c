#pragma once

// The process add-on ("plugin:process|…"): `exit` ends the app with the given code, `restart`
// starts the app's own program afresh in its place.

#include <memory>
#include <string>

#include "app/addons/addon.hpp"

namespace app {

// Ends the process with `code` at once, flushing the standard streams first.
[[noreturn]] void exit_app(int code);

// Replaces the process with a new run of its program file (the path it was started from, which an
// update may have put a new program at) and the same arguments. The sentence says why that could
// not be done (the process then runs on).
std::string restart_app();

}  // namespace app
