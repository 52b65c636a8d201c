/*
 * Shortens a refused channel open to its reason: channel_refusal_reason() finds the code in
 * libssh's error text and passes it, with the words behind it, to channel_open_failure_reason()
 * for a name. Text without a readable code is returned unchanged.
 */
#include "app/router_ssh/ssh_channel_refusal.hpp"

#include <libssh/ssh2.h>

#include <charconv>
#include <system_error>

#include <fmt/format.h>

namespace app::router_ssh {

std::string channel_open_failure_reason(std::uint32_t code, std::string_view text) {
  switch (code) {
    case SSH2_OPEN_ADMINISTRATIVELY_PROHIBITED:
      return "AdministrativelyProhibited";
    case SSH2_OPEN_CONNECT_FAILED:
      return "ConnectFailed";
    case SSH2_OPEN_UNKNOWN_CHANNEL_TYPE:
      return "UnknownChannelType";
    case SSH2_OPEN_RESOURCE_SHORTAGE:
      return "ResourceShortage";
    default:
      // Doubled braces print as single ones, and {:?} quotes and escapes the text.
      return fmt::format("Other {{ code: {}, reason: {:?} }}", code, text);
  }
}

std::string channel_refusal_reason(const std::string& error) {
  // "Channel opening failure: channel 0 error (4) Resource shortage"
  const auto at = error.find("error (");
  if (at != std::string::npos) {
    // 7 is the length of "error (", so first points at the code's first digit.
    const char* first = error.data() + at + 7;
    const char* last = error.data() + error.size();
    std::uint32_t code = 0;
    const auto [end, ec] = std::from_chars(first, last, code);
    // Letters or a number too big for 32 bits set ec; "(4 Resource" parses as 4 but stops at a
    // space.
    if (ec == std::errc() && end != last && *end == ')') {
      std::string_view text(end + 1, static_cast<std::size_t>(last - end - 1));
      if (text.starts_with(' ')) text.remove_prefix(1);
      return channel_open_failure_reason(code, text);
    }
  }
  return error;
}

}  // namespace app::router_ssh
