#pragma once

// The native side's diagnostic lines. The app attaches no output to them, so they are dropped,
// unless a sink is installed (the tests install one to read them).

#include <functional>
#include <string_view>

namespace app {

enum class LogLevel { debug, info, warn, error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

// Replaces the sink (an empty one drops every line); returns the previous one. A test hook: tests
// read the lines; the app keeps the sink it starts with.
LogSink set_log_sink(LogSink sink);

// Hands one line to the sink; never fails its caller. Safe from any thread.
void app_log(LogLevel level, std::string_view line);

}  // namespace app
