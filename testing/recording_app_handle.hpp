#pragma once

// The app's handle for tests of native commands: it records every event a command emits, in
// order, and lets a test wait for the events it expects.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/native_call.hpp"

namespace testing_support {

class RecordingAppHandle : public app::AppHandle {
 public:
  struct Event {
    std::string name;
    nlohmann::json payload;
  };

  void emit(std::string_view event, nlohmann::json payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), std::move(payload)});
    changed_.notify_all();
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Waits until `done` holds for the events so far; whether it did within the time.
  bool wait_until(const std::function<bool(const std::vector<Event>&)>& done, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(events_); });
  }

  bool wait_for_count(std::size_t n, std::chrono::milliseconds timeout) const {
    return wait_until([n](const auto& events) { return events.size() >= n; }, timeout);
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

}  // namespace testing_support
