#include "app/base/app_log.hpp"

#include <mutex>
#include <utility>

namespace app {
namespace {

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

LogSink& sink() {
  static LogSink s;
  return s;
}

}  // namespace

LogSink set_log_sink(LogSink next) {
  std::lock_guard lock(sink_mutex());
  return std::exchange(sink(), std::move(next));
}

void app_log(LogLevel level, std::string_view line) {
  std::lock_guard lock(sink_mutex());
  if (sink()) {
    try {
      sink()(level, line);
    } catch (...) {
      // A sink that fails loses its line, never the caller's work.
    }
  }
}

}  // namespace app
