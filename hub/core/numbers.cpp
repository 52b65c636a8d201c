/*
 * Reads doubles and bounded unsigned magnitudes from text, and writes doubles back without
 * exponent form. parse_float takes off the sign and matches the words itself, then has
 * scan_decimal check the whole grammar before std::from_chars computes the value; the scan also
 * yields the power of ten that settles an out-of-range result. parse_magnitude is the digit loop
 * behind the header's parse_integer, which handles the sign and picks the limit. Both formatters
 * ask non_finite_text first, so std::to_chars sees finite values only.
 */
#include "hub/core/numbers.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "hub/core/text.hpp"

namespace hub {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The grammar of a decimal number without its sign; on success `order` is the power of ten of its
// first non-zero digit (used only to tell overflow from underflow).
bool scan_decimal(std::string_view text, long long& order) {
  std::size_t i = 0;
  std::size_t int_digits = 0, frac_digits = 0;
  long long first_nonzero = 0;  // the power of ten of the first non-zero digit, once seen
  bool seen_nonzero = false;
  while (i < text.size() && is_digit(text[i])) {
    if (!seen_nonzero && text[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++first_nonzero;  // counts significant integer digits
    ++int_digits;
    ++i;
  }
  // "4807.038" has four significant integer digits, so its first digit stands at 10^3 and the
  // power is 3.
  long long power = seen_nonzero ? first_nonzero - 1 : 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    // The first digit after the point is worth 10^-1; in "0.000001" the 1 is met at position -6,
    // which becomes the power.
    long long position = -1;
    while (i < text.size() && is_digit(text[i])) {
      if (!seen_nonzero && text[i] != '0') {
        seen_nonzero = true;
        power = position;
      }
      --position;
      ++frac_digits;
      ++i;
    }
  }
  // Digits may be missing on one side of the point but not on both, so "." and ".e5" are refused.
  if (int_digits + frac_digits == 0) return false;
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t exp_digits = 0;
    while (i < text.size() && is_digit(text[i])) {
      // Saturate: any exponent this large already decides overflow or underflow.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
      ++exp_digits;
      ++i;
    }
    if (exp_digits == 0) return false;
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return false;
  // The saturated exponent stays below 10^10, so this sum fits easily in a long long.
  order = power + exponent;
  return true;
}

}  // namespace

std::optional<double> parse_float(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (ascii_iequal(text, "inf") || ascii_iequal(text, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (ascii_iequal(text, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
  long long order = 0;
  // This check must come before from_chars, which on its own would also take forms such as
  // "nan(1)".
  if (!scan_decimal(text, order)) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // from_chars gives the same error for overflow and underflow, so the order decides: "1e400" has
  // order 400 and becomes infinity, "123456789e-400" has 8 - 400 = -392 and becomes zero.
  if (ec == std::errc::result_out_of_range) {
    value = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc{} || ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  // Multiplying, rather than negating only non-zero values, keeps the sign of "-0".
  return sign * value;
}

namespace detail {

std::optional<std::uint64_t> parse_magnitude(std::string_view digits, int base, std::uint64_t limit) {
  if (digits.empty() || base < 2 || base > 36) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    // 36 is no digit in any accepted base, so an unrecognised character fails the check against
    // the base.
    int digit = 36;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'z') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'Z') {
      digit = c - 'A' + 10;
    }
    if (digit >= base) return std::nullopt;
    // Keeps limit - d below from wrapping when the limit is smaller than the digit.
    if (static_cast<std::uint64_t>(digit) > limit) return std::nullopt;
    const auto b = static_cast<std::uint64_t>(base);
    const auto d = static_cast<std::uint64_t>(digit);
    // Tests the next step before taking it, so nothing wraps. With base 10 and limit 255, "256"
    // arrives with value 25 and (255 - 6) / 10 = 24, so it is refused; "255" gives 25 and passes.
    if (value > (limit - d) / b) return std::nullopt;
    value = value * b + d;
  }
  return value;
}

}  // namespace detail

namespace {

std::optional<std::string> non_finite_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return std::nullopt;
}

}  // namespace

std::string format_fixed(double value, int digits) {
  if (auto text = non_finite_text(value)) return *text;
  // The clamp bounds the output: sign, 309 integer digits, point and 100 decimals make 411
  // characters, which fit the buffer of 420.
  if (digits < 0) digits = 0;
  if (digits > 100) digits = 100;
  // The largest double has 309 integer digits.
  std::array<char, 320 + 100> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, digits);
  return std::string(buffer.data(), result.ptr);
}

std::string format_shortest(double value) {
  if (auto text = non_finite_text(value)) return *text;
  // The smallest subnormal needs 324 digits after the point.
  std::array<char, 400> buffer{};
  // Without a precision argument, to_chars writes the fewest digits that read back as the same
  // value.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace hub
