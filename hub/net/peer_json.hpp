#pragma once

// JSON that a peer sends the hub (a device on the LAN, the cloud, the web app's channel) is read
// only up to a nesting depth that none of them reaches. The JSON library copies, compares and
// writes its values recursively, so a deeply nested document, once built, would exhaust the stack
// of whichever code touched it next; the depth is therefore checked on the text, before any value
// exists.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace hub {

inline constexpr std::size_t peer_json_depth = 128;

// Calls `visit(i)` for each character of `text` outside its strings and their quotes, in order,
// while it returns true; false when it stopped the walk. A text that is not JSON is walked the
// same way.
template <typename Visit>
bool walk_outside_strings(std::string_view text, Visit visit) {
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (!visit(i)) {
      return false;
    }
  }
  return true;
}

// Whether the text opens more than `limit` arrays or objects inside one another, counting only
// brackets outside strings. A text that is not JSON is judged the same way.
bool json_nests_deeper_than(std::string_view text, std::size_t limit);

// The text as one JSON document; discarded (`is_discarded()`) when it is not JSON or nests deeper
// than peer_json_depth.
nlohmann::json parse_peer_json(std::string_view text);

}  // namespace hub
