// Fuzz target: the NMEA sentence reader and the number rules under it, on arbitrary bytes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8_text.hpp"
#include "hub/core/numbers.hpp"
#include "hub/core/text.hpp"
#include "hub/position/nmea.hpp"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void check_fix(std::string_view text) {
  const auto fix = hub::parse_nmea_sentences(text);
  if (!fix) return;
  require(hub::is_usable_position(fix->lat, fix->lon));
  // A fix comes either from an RMC (speed, no accuracy) or from a GGA alone (accuracy, no speed).
  require(!(fix->acc && fix->sogKn));
  if (fix->acc) require(*fix->acc >= 0);
  if (fix->sogKn) require(std::isfinite(*fix->sogKn) && *fix->sogKn >= 0 && !std::signbit(*fix->sogKn));
}

void check_number(std::string_view text) {
  const auto value = hub::parse_float(text);
  if (value && std::isfinite(*value)) {
    // The shortest text reads back as the same value.
    const auto again = hub::parse_float(hub::format_shortest(*value));
    require(again && *again == *value);
    hub::format_fixed(*value, 6);
  }
  if (value) {
    (void)hub::saturating_cast<std::int64_t>(*value);
    (void)hub::saturating_cast<std::uint32_t>(*value);
    (void)hub::saturating_cast<std::uint8_t>(*value);
  }
  (void)hub::parse_integer<std::uint8_t>(text, 16);
  (void)hub::parse_integer<std::int64_t>(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  check_fix(raw);
  // Feeds are decoded as UTF-8 with replacement before they reach the reader.
  check_fix(common::decode_utf8_lossy(raw));
  for (const auto line : hub::split_line_breaks(raw)) {
    const auto trimmed = hub::trim_unicode(line);
    if (!trimmed.empty() && trimmed.front() == '$') (void)hub::nmea_checksum_ok(trimmed);
  }
  if (size <= 64) check_number(raw);
  return 0;
}
