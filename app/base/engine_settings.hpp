#pragma once

// The page's JavaScript engine settings, for an app whose one page runs its start-up code once:
// that code stays with the interpreter until it has run some thousands of times, instead of being
// compiled after a few hundred (the compiled code and the compilers' work were megabytes of the
// page's process at start); code that stays hot, a route being built or the map, still compiles.
// The engine reads them from the environment its process starts with. The app puts them in its own
// environment first thing, before any thread starts, since the environment must not change while
// another thread may read it; every page process then inherits them. Programs the app opens for a
// person are started without them (the desktop opener).

#include <string_view>
#include <utility>
#include <vector>

namespace app {

// Each name (the engine's environment variable) with its value.
const std::vector<std::pair<std::string_view, std::string_view>>& page_engine_settings();

// Sets each one the environment does not have already (a setting given is kept). Only while the
// process has a single thread: first thing in main.
void set_page_engine_settings();

}  // namespace app
