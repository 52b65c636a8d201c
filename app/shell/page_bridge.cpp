/*
 * Builds the JavaScript that gives an app page its way to native commands, and reads what that
 * script sends back. page_bridge_script() fills the template's markers with the token, the origin,
 * the handler name and the add-ons' text. A call from the page then arrives as JSON text for
 * read_bridge_message(), which hands the token on for its caller to compare. Traffic the other way
 * is a line of script from deliver_script(), which looks up a callback id in the map kept by the
 * injected script.
 */
#include "app/shell/page_bridge.hpp"

#include <sys/random.h>

#include <fmt/format.h>

#include <cerrno>
#include <stdexcept>

#include "app/config/app_origin.hpp"

namespace app {
namespace {

// The page sees plain sentences: a failed call rejects with the command's own text. Callback ids
// start at a random point so that a delivery queued for a page that has since been replaced
// finds no callback in the new one.
constexpr std::string_view bridge_template = R"js((() => {
  'use strict';
  if (window.top !== window || window.location.protocol + '//' + window.location.host !== @ORIGIN@) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[@HANDLER@];
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  // Only this script knows the token: a frame it was not injected into cannot speak for the app.
  const token = @TOKEN@;
  const callbacks = new Map();
  let nextId = Math.floor(Math.random() * 0x200000) * 0x100000 + 1;
  const define = (name, value) =>
      Object.defineProperty(window, name, {value, writable: false, configurable: false, enumerable: false});
  const sentence = (error) => (error && typeof error.message === 'string') ? error.message : String(error);
  define('__OVIK_SHELL__', Object.freeze({
    invoke(command, args) {
      let message;
      try {
        message = JSON.stringify({token, command: String(command), args: args === undefined ? {} : args});
      } catch (error) {
        return Promise.reject(sentence(error));
      }
      return post(message).then((answer) => JSON.parse(answer), (error) => Promise.reject(sentence(error)));
    },
    registerCallback(callback) {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  }));
  define('__OVIK_DESKTOP__', true);
  define('__OVIK_DELIVER__', (id, message) => {
    const callback = callbacks.get(id);
    if (callback) callback(message);
  });
@ADDONS@})();
)js";

// Quotes text as a JavaScript string literal by way of JSON: a"b becomes "a\"b". Bytes that are
// not valid UTF-8 turn into the replacement character, where dump() would otherwise throw.
std::string js_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Replaces the first occurrence and no other, so each marker may stand in the template once. A
// marker that is not found leaves the text as it was.
static void replace_marker(std::string& text, std::string_view marker, std::string_view value) {
  auto at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), value);
}

std::string page_bridge_script(std::string_view addon_scripts, std::string_view token) {
  std::string script(bridge_template);
  replace_marker(script, "@TOKEN@", js_string(token));
  // The add-ons' text goes in last, so nothing in it is taken for a marker.
  replace_marker(script, "@ORIGIN@", js_string(app_origin));
  replace_marker(script, "@HANDLER@", js_string(bridge_handler_name));
  replace_marker(script, "@ADDONS@", addon_scripts);
  return script;
}

std::optional<BridgeMessage> read_bridge_message(std::string_view text) {
  // With exceptions off, text that does not parse yields a discarded value. That is no object, so
  // the next check turns it away.
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  auto command = message.find("command");
  if (command == message.end() || !command->is_string()) return std::nullopt;
  auto args = message.find("args");
  auto token = message.find("token");
  // Missing args become an empty object, while args of another JSON type pass through unchanged. A
  // missing or non-string token becomes the empty string.
  return BridgeMessage{command->get<std::string>(), args == message.end() ? nlohmann::json::object() : *args,
                       token != message.end() && token->is_string() ? token->get<std::string>() : std::string()};
}

std::string new_bridge_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may be interrupted or give fewer bytes than asked for, so the loop goes on from
    // what it has got.
    auto n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random bytes for the page bridge's token");
    }
    got += static_cast<std::size_t>(n);
  }
  std::string out;
  // Two digits for each byte, with a leading zero where needed: 10 gives "0a", and 16 bytes give
  // 32 characters.
  for (auto b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

std::string deliver_script(std::uint64_t id, const nlohmann::json& message) {
  // The message travels as JSON text inside a string, so the page reads exactly what JSON says.
  auto text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The text is quoted a second time here: {"a":1} is written as "{\"a\":1}" and parsed again in
  // the page. In a page without the bridge the && makes the script do nothing.
  return fmt::format("window.__OVIK_DELIVER__ && window.__OVIK_DELIVER__({}, JSON.parse({}));", id, js_string(text));
}

}  // namespace app
