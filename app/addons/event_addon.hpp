#pragma once

// The shell's built-in event family ("plugin:event|…"): the page's listeners for native events,
// and the delivery of one event to every listener of its name.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/addons/addon.hpp"

namespace app {

// The page's listeners; ids count from 1 for the life of the process.
class EventListeners {
 public:
  struct Listener {
    std::uint64_t id;
    std::string event;
    std::uint64_t handler;  // the page's callback id
  };

  std::uint64_t listen(std::string event, std::uint64_t handler);
  void unlisten(std::string_view event, std::uint64_t id);
  std::vector<Listener> of(std::string_view event) const;
  void clear();

  // Hands `payload` to every listener of `event` as {event, id, payload}.
  void deliver(std::string_view event, const nlohmann::json& payload, PageChannel& page) const;

 private:
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

// Event names hold letters, digits, "-", "/", ":" and "_" only.
bool valid_event_name(std::string_view event);

class EventAddon : public Addon {
 public:
  explicit EventAddon(std::shared_ptr<EventListeners> listeners) : Addon("event"), listeners_(std::move(listeners)) {}

  std::expected<void, std::string> initialize(const AddonHost& host) override;
  bool handle(std::string_view command, NativeCall& call) override;
  void page_gone() override { listeners_->clear(); }

 private:
  std::shared_ptr<EventListeners> listeners_;
  AppHandlePtr app_;
};

}  // namespace app
