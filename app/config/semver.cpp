/*
 * Parses version strings of the form major.minor.patch with optional pre-release and build parts,
 * and orders the results. Parsing cuts the text from the right, build first, then pre-release,
 * then the three numbers, and gives nullopt at the first broken rule. Comparison relies on the
 * parser having refused leading zeros in numeric pre-release identifiers.
 */
#include "app/config/semver.hpp"

#include <charconv>

namespace app {
namespace {

bool numeric_identifier(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty; numeric ones without leading zeros when
// `numeric_rule` holds.
bool identifiers(std::string_view s, bool numeric_rule) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    auto end = s.find('.', start);
    auto id = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (id.empty() || id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                          std::string_view::npos) {
      return false;
    }
    // Refuses "01" but lets "0" and "0a" through.
    if (numeric_rule && numeric_identifier(id) && id.size() > 1 && id[0] == '0') return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::optional<std::uint64_t> core_number(std::string_view s) {
  if (!numeric_identifier(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A number beyond 64 bits, such as 18446744073709551616, makes from_chars report an error, and
  // the version is refused rather than wrapped.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // The build part has to go first because it may contain dashes: in "1.0.0+a-b" the dash would
  // otherwise be taken for the start of a pre-release.
  auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!identifiers(v.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  auto dash = text.find('-');
  // The first dash splits, so "1.0.0-a-b" has the pre-release "a-b".
  if (dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    if (!identifiers(v.pre, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  auto d1 = text.find('.');
  auto d2 = d1 == std::string_view::npos ? d1 : text.find('.', d1 + 1);
  if (d2 == std::string_view::npos || text.find('.', d2 + 1) != std::string_view::npos) return std::nullopt;
  auto major = core_number(text.substr(0, d1));
  auto minor = core_number(text.substr(d1 + 1, d2 - d1 - 1));
  auto patch = core_number(text.substr(d2 + 1));
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major, v.minor = *minor, v.patch = *patch;
  return v;
}

// Returns -1, 0 or 1. The build part is ignored, so versions that differ only there compare as
// equal.
int compare_semver(const SemVer& a, const SemVer& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.pre == b.pre) return 0;
  // A version with a pre-release part comes before the release itself.
  if (a.pre.empty()) return 1;
  // The equality check above has dealt with both being empty, so one empty side settles the order.
  if (b.pre.empty()) return -1;
  std::string_view pa = a.pre, pb = b.pre;
  while (true) {
    auto ea = pa.find('.'), eb = pb.find('.');
    auto ia = pa.substr(0, ea), ib = pb.substr(0, eb);
    bool na = numeric_identifier(ia), nb = numeric_identifier(ib);
    if (na && nb) {
      // Without leading zeros the longer number is the larger, and equal lengths compare digit by
      // digit as text: "9" comes before "10". Nothing is converted, so no length can overflow.
      if (ia.size() != ib.size()) return ia.size() < ib.size() ? -1 : 1;
      if (ia != ib) return ia < ib ? -1 : 1;
    } else if (na != nb) {
      return na ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
    } else if (ia != ib) {
      return ia < ib ? -1 : 1;
    }
    bool more_a = ea != std::string_view::npos, more_b = eb != std::string_view::npos;
    // All identifiers so far were equal, so the side with some left is the greater: "alpha" comes
    // before "alpha.1".
    if (!more_a || !more_b) return more_a == more_b ? 0 : more_a ? 1 : -1;
    pa = pa.substr(ea + 1), pb = pb.substr(eb + 1);
  }
}

}  // namespace app
