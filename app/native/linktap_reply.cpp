/*
 * Judges and trims a gateway's raw reply by searching its text, without parsing HTTP or JSON.
 */
#include "app/native/linktap_reply.hpp"

#include "common/utf8_text.hpp"

namespace app::native {

std::string_view linktap_reply_body(std::string_view reply) {
  if (auto at = reply.find("\r\n\r\n"); at != std::string_view::npos) return reply.substr(at + 4);
  if (auto at = reply.find("\n\n"); at != std::string_view::npos) return reply.substr(at + 2);
  return reply;
}

bool looks_like_linktap_reply(std::string_view reply) {
  if (!common::is_valid_utf8(reply)) return false;
  for (std::string_view marker : {"\"ret\"", "\"result\"", "taplinkerId", "gw_id"}) {
    if (reply.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

void cut_probe_reply(std::string& reply) {
  if (reply.size() < linktap_probe_reply_cap) return;
  // A split four-byte character leaves at most three bytes at the end, hence up to three removals
  // below; without them looks_like_linktap_reply would refuse a long reply that was valid before
  // the cut.
  reply.resize(linktap_probe_reply_cap);
  // The cut may split a character: judge the whole characters only.
  for (int i = 0; i < 3 && !common::is_valid_utf8(reply); ++i) reply.pop_back();
}

}  // namespace app::native
