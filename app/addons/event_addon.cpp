/*
 * Keeps the page's event listeners and answers the commands that change them or emit an event.
 * `listen` and `unlisten` edit a list guarded by a mutex, while `emit` goes out through the app
 * handle and does not touch that list. Native code delivers through `deliver`, which works on a
 * copy of the matching entries. `initialize` must run before an emit can reach the app.
 */
#include "app/addons/event_addon.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace app {

std::uint64_t EventListeners::listen(std::string event, std::uint64_t handler) {
  std::lock_guard lock(mutex_);
  listeners_.push_back({next_id_, std::move(event), handler});
  // Returns the id just stored and then advances, under the same lock, so two threads cannot get
  // the same id. `clear` leaves the counter alone, so an old page's id never matches a new
  // listener.
  return next_id_++;
}

void EventListeners::unlisten(std::string_view event, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // Id and event must both match; a pair that matches nothing is ignored.
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

std::vector<EventListeners::Listener> EventListeners::of(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<Listener> out;
  for (const auto& l : listeners_) {
    if (l.event == event) out.push_back(l);
  }
  return out;
}

void EventListeners::clear() {
  std::lock_guard lock(mutex_);
  listeners_.clear();
}

void EventListeners::deliver(std::string_view event, const nlohmann::json& payload, PageChannel& page) const {
  // `of` has released the lock before the first callback, so a callback may listen or unlisten
  // without a deadlock. A listener removed meanwhile can still get this event.
  for (const auto& l : of(event)) page.call_back(l.handler, {{"event", event}, {"id", l.id}, {"payload", payload}});
}

bool valid_event_name(std::string_view event) {
  // `all_of` is true for an empty range, hence the separate test. The ASCII ranges are spelled
  // out, so the result does not depend on the locale.
  return !event.empty() && std::all_of(event.begin(), event.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

std::expected<void, std::string> EventAddon::initialize(const AddonHost& host) {
  app_ = host.app;
  return {};
}

bool EventAddon::handle(std::string_view command, NativeCall& call) {
  // The whole name is rebuilt for the error sentences: "listen" gives "plugin:event|listen".
  const std::string name = fmt::format("plugin:event|{}", command);
  CallArgs args(name, call.args);
  auto event = [&]() -> std::expected<std::string, std::string> {
    auto e = args.text("event");
    if (e && !valid_event_name(*e)) {
      return std::unexpected(fmt::format(
          "invalid args `event` for command `{}`: Event name must include only alphanumeric characters, `-`, `/`, "
          "`:` and `_`.",
          name));
    }
    return e;
  };

  auto answer = [&](Answer a) {
    call.respond(std::move(a));
    return true;
  };

  if (command == "listen") {
    auto e = event();
    if (!e) return answer(std::unexpected(e.error()));
    // Both arguments are read before anything is registered, so a bad handler leaves no listener
    // behind.
    auto handler = args.u64("handler");
    if (!handler) return answer(std::unexpected(handler.error()));
    return answer(listeners_->listen(std::move(*e), *handler));
  }
  if (command == "unlisten") {
    auto e = event();
    if (!e) return answer(std::unexpected(e.error()));
    auto id = args.u64("eventId");
    if (!id) return answer(std::unexpected(id.error()));
    listeners_->unlisten(*e, *id);
    return answer(nullptr);
  }
  if (command == "emit" || command == "emit_to") {
    auto e = event();
    if (!e) return answer(std::unexpected(e.error()));
    const auto* object = std::get_if<nlohmann::json>(&call.args);
    // Starts as null, which is what goes out when the call has no `payload` or its arguments are
    // not a JSON object.
    nlohmann::json payload;
    if (object && object->is_object() && object->contains("payload")) payload = (*object)["payload"];
    // The app has one window: an event sent to a target reaches the same listeners.
    if (app_) app_->emit(*e, std::move(payload));
    return answer(nullptr);
  }
  return false;
}

}  // namespace app
