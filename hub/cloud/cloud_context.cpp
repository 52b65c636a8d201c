/*
 * Names the key-sync reasons for the log, checks the form of a keys signature, and asks for an
 * early check-in.
 */
#include "hub/cloud/cloud_context.hpp"

namespace hub {

std::string_view key_sync_reason_text(KeySyncReason reason) {
  switch (reason) {
    case KeySyncReason::boot:
      return "boot";
    case KeySyncReason::signature_changed:
      return "signature changed";
    case KeySyncReason::unknown_key:
      return "an unknown key at the LAN door";
    case KeySyncReason::daily_refresh:
      return "the daily safety refresh";
    case KeySyncReason::none:
      // Leaving the switch gives "none" and also covers a value outside the enum.
      break;
  }
  return "none";
}

std::optional<std::string> checked_keys_signature(std::string_view signature) {
  if (signature.size() != 64) return std::nullopt;
  for (char c : signature) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return std::string(signature);
}

void request_checkin(CloudContext& ctx) {
  // The time is stored before the wake, so whoever wakes can already read it.
  ctx.checkin_requested_ms = ctx.wall_now();
  ctx.checkin_wake.notify_one();
}

}  // namespace hub
