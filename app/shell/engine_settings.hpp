#pragma once

// The page's JavaScript engine settings, for an app whose one page runs its start-up code once:
// that code stays with the interpreter until it has run some thousands of times, instead of being
// compiled after a few hundred (the compiled code and the compilers' work were megabytes of the
// page's process at start); code that stays hot, a route being built or the map, still compiles.
// The engine reads them from the environment its process starts with, so they are set only while
// the shell starts the page's process, and a setting already in the environment is left as it is.

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

// Each name (the engine's environment variable) with its value.
const std::vector<std::pair<std::string_view, std::string_view>>& page_engine_settings();

// Runs `start_page_process` (a load that starts the page's process) with the settings in the
// environment, then takes out those it put there. Main thread only.
void with_page_engine_settings(const std::function<void()>& start_page_process);

}  // namespace app
