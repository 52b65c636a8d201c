#pragma once

// The page's side of the bridge, injected before any script of an app page runs (top frame only):
// `__OVIK_SHELL__` with `invoke`, `registerCallback` and `unregisterCallback`, `__OVIK_DESKTOP__`,
// and what the add-ons put into the page. Calls travel as one JSON text over a script message
// handler with replies.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The script message handler's name: window.webkit.messageHandlers.<name>.
inline constexpr std::string_view bridge_handler_name = "ovik";

// The script, with the add-ons' page scripts run inside its guard (app pages, top frame). Every
// call carries `token`, which only this script holds.
std::string page_bridge_script(std::string_view addon_scripts, std::string_view token);

// A fresh token for one run of the shell: 16 random bytes in hex.
std::string new_bridge_token();

// A message from the page: {"token": text, "command": text, "args": value}.
struct BridgeMessage {
  std::string command;
  nlohmann::json args;
  std::string token;  // empty when the message carries none
};
// Nothing for a message of another shape.
std::optional<BridgeMessage> read_bridge_message(std::string_view text);

// The script that runs the page's callback `id` with `message`.
std::string deliver_script(std::uint64_t id, const nlohmann::json& message);

}  // namespace app
