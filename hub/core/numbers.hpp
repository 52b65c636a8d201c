#pragma once

// The hub's rules for numbers written as text, and for turning floats into integers.
// Devices, the cloud and hub.json hand us numbers as text; every reader goes through these so
// that "+5", "inf" or "1e400" mean the same thing everywhere, and so that no float-to-integer
// conversion is ever undefined behaviour.
//
// Kept free of <expected>, fmt and Asio: the fuzzers build these sources with clang.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace hub {

// A decimal floating-point number, the whole text and nothing else (callers trim first):
//   [+|-] ( digits [. digits*] | . digits ) [(e|E) [+|-] digits]
//   [+|-] inf | infinity | nan          (any letter case)
// No hexadecimal, no digit separators, no white space. Values beyond the double range become
// infinity, values too small for it become zero (both with their sign).
std::optional<double> parse_float(std::string_view text);

namespace detail {
std::optional<std::uint64_t> parse_magnitude(std::string_view digits, int base, std::uint64_t limit);
}

// An integer in `base` (2 to 36), the whole text: an optional "+" (or "-" for signed types), then
// at least one digit of the base (letters in either case). Out of range gives none.
template <class Int>
requires std::is_integral_v<Int> &&
    (!std::is_same_v<Int, bool>)std::optional<Int> parse_integer(std::string_view text, int base = 10) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || (std::is_signed_v<Int> && text.front() == '-'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  using Wide = std::uint64_t;
  const Wide max = static_cast<Wide>(std::numeric_limits<Int>::max());
  // The magnitude of the smallest signed value is one more than that of the largest.
  const auto magnitude = detail::parse_magnitude(text, base, negative ? max + 1 : max);
  if (!magnitude) return std::nullopt;
  if (!negative) return static_cast<Int>(*magnitude);
  if (*magnitude == max + 1) return std::numeric_limits<Int>::min();
  return static_cast<Int>(-static_cast<std::int64_t>(*magnitude));
}

// A float as an integer: the fraction dropped (toward zero), values beyond the type's range
// clamped to its smallest or largest value, not-a-number as 0.
template <class Int>
requires std::is_integral_v<Int> &&(!std::is_same_v<Int, bool>)Int saturating_cast(double value) {
  using Limits = std::numeric_limits<Int>;
  if (value != value) return 0;
  // 2^digits, the first value above the range, is exact as a double for every integer type.
  const double above = static_cast<double>(Limits::max() / 2 + 1) * 2.0;
  if (value >= above) return Limits::max();
  if (value <= static_cast<double>(Limits::min())) return Limits::min();
  return static_cast<Int>(value);
}

// The value with exactly `digits` digits after the decimal point (0 to 100), rounded to nearest;
// "NaN", "inf" and "-inf" for the values that have no digits.
std::string format_fixed(double value, int digits);

// The shortest decimal text that reads back as the same value, never in exponent form
// (50.0 gives "50", 12.5 gives "12.5", 1e21 gives "1000000000000000000000"); "NaN", "inf", "-inf".
std::string format_shortest(double value);

}  // namespace hub
