// Fuzz target: what a LAN feed or gateway sends the desktop app in pieces: an NMEA feed's reads,
// each decoded by itself as the one-shot read collects them (up to its cap) and as a listener
// hands each to the page, and a LinkTap gateway's reply, read for its body (the raw post) and
// judged as the discovery probe judges it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/native/linktap_reply.hpp"
#include "app/native/nmea_read.hpp"
#include "common/utf8_text.hpp"

namespace {

namespace native = app::native;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void check_feed(std::string_view bytes, std::size_t read_size) {
  std::string sample;
  while (!bytes.empty() && sample.size() < native::nmea_sample_cap) {
    const std::string_view read = bytes.substr(0, read_size);
    bytes.remove_prefix(read.size());
    const std::string text = common::decode_utf8_lossy(read);
    require(common::is_valid_utf8(text));
    require(text.size() <= 3 * read.size());
    // A listener's event for the read: the strict writer throws on text that is not UTF-8.
    (void)nlohmann::json{{"id", "feed"}, {"text", text}}.dump();
    sample += text;
  }
  require(sample.size() < native::nmea_sample_cap + 3 * native::nmea_read_size);
  require(common::is_valid_utf8(sample));
}

void check_reply(std::string_view reply) {
  const std::string_view body = native::linktap_reply_body(reply);
  require(reply.ends_with(body));
  if (const auto blank = reply.find("\r\n\r\n"); blank != std::string_view::npos) {
    require(body.size() == reply.size() - blank - 4);
  } else if (reply.find("\n\n") == std::string_view::npos) {
    require(body.size() == reply.size());
  }
  const bool gateway = native::looks_like_linktap_reply(reply);
  if (gateway) require(common::is_valid_utf8(reply));

  std::string probed(reply);
  native::cut_probe_reply(probed);
  require(probed.size() <= native::linktap_probe_reply_cap && reply.starts_with(probed));
  if (reply.size() < native::linktap_probe_reply_cap) require(native::looks_like_linktap_reply(probed) == gateway);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the size of the feed's reads (up to a read's buffer); the rest is sent.
  const std::size_t read_size = std::min<std::size_t>(native::nmea_read_size, (data[0] % 64 + 1) * 32u);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  check_feed(bytes, read_size);
  check_reply(bytes);
  return 0;
}
