#pragma once

// The page's side of the bridge, injected before any script of an app page runs (top frame only):
// `__OVIK_SHELL__` with `invoke`, `registerCallback` and `unregisterCallback`, `__OVIK_DESKTOP__`,
// and what the add-ons put into the page. Calls travel as one JSON text over a script message
// handler with replies.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace app {

// The script message handler's name: window.webkit.messageHandlers.<name>.
inline constexpr std::string_view bridge_handler_name = "ovik";

// The script, with the add-ons' page scripts run inside its guard (app pages, top frame).
std::string page_bridge_script(std::string_view addon_scripts);

// A message from the page: {"command": text, "args": value}.
struct BridgeMessage {
  std::string command;
  nlohmann::json args;
};
// Nothing for a message of another shape.
std::optional<BridgeMessage> read_bridge_message(std::string_view text);

// The script that runs the page's callback `id` with `message`.
std::string deliver_script(std::uint64_t id, const nlohmann::json& message);

}  // namespace app
