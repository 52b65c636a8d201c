/*
 * Tracks bracket depth on the raw text and passes only text within the limit to the JSON library,
 * which reports bad JSON as a discarded value instead of throwing.
 */
#include "hub/net/peer_json.hpp"

namespace hub {

bool json_nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  return !walk_outside_strings(text, [&](std::size_t i) {
    const char c = text[i];
    if (c == '[' || c == '{') return ++depth <= limit;
    // At depth 0 a stray closing bracket is ignored, as the unsigned count would wrap.
    if ((c == ']' || c == '}') && depth > 0) --depth;
    return true;
  });
}

nlohmann::json parse_peer_json(std::string_view text) {
  if (json_nests_deeper_than(text, peer_json_depth)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace hub
