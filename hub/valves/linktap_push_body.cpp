/*
 * Turns a pushed body into a list of status objects, empty when the body is unusable.
 */
#include "hub/valves/linktap_push_body.hpp"

#include "hub/net/peer_json.hpp"
#include "hub/valves/linktap_protocol.hpp"

namespace hub {

std::vector<nlohmann::json> read_dev_stats(std::string_view body) {
  const nlohmann::json document = parse_peer_json(json_text_of_reply(body));
  if (document.is_discarded() || !document.is_object()) return {};
  if (const auto it = document.find("dev_stat"); it != document.end() && it->is_array()) {
    return std::vector<nlohmann::json>(it->begin(), it->end());
  }
  // Also reached when "dev_stat" is present but not an array.
  if (document.contains("dev_id")) return {document};
  return {};
}

}  // namespace hub
