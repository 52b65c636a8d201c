#include "hub/position/nmea_neighbours.hpp"

#include <algorithm>
#include <fstream>
#include <optional>

#include <fmt/format.h>

#include "common/utf8_text.hpp"
#include "hub/core/text.hpp"
#include "hub/net/ipv4_address.hpp"

namespace hub {
namespace {

// Far more than any table of a boat's LAN; a bound all the same.
constexpr std::size_t table_limit = 1 << 20;

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The first piece of the line, cut at everything that is neither a digit nor ".", that is an
// IPv4 address.
std::optional<Ipv4Octets> first_address(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (!is_digit(line[i]) && line[i] != '.') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && (is_digit(line[i]) || line[i] == '.')) ++i;
    if (auto octets = parse_ipv4(line.substr(start, i - start))) return octets;
  }
  return std::nullopt;
}

// The parts of a hardware address word (lower case), split at ":" and "-"; none unless there are
// exactly six of one or two hex digits.
std::optional<std::vector<std::string_view>> hardware_parts(std::string_view word) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= word.size(); ++i) {
    if (i < word.size() && word[i] != ':' && word[i] != '-') continue;
    const auto part = word.substr(start, i - start);
    if (part.empty() || part.size() > 2 || !std::all_of(part.begin(), part.end(), is_hex_digit)) return std::nullopt;
    parts.push_back(part);
    if (parts.size() > 6) return std::nullopt;
    start = i + 1;
  }
  if (parts.size() != 6) return std::nullopt;
  return parts;
}

// The first word of the (lower-cased) line that is a hardware address; none when there is none.
std::optional<std::vector<std::string_view>> first_hardware_address(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\v' || line[i] == '\f') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\v' && line[i] != '\f') ++i;
    if (auto parts = hardware_parts(line.substr(start, i - start))) return parts;
  }
  return std::nullopt;
}

bool names_a_host(const std::vector<std::string_view>& parts) {
  const bool zeros = std::all_of(parts.begin(), parts.end(), [](std::string_view p) {
    return std::all_of(p.begin(), p.end(), [](char c) { return c == '0'; });
  });
  const bool broadcast = std::all_of(parts.begin(), parts.end(), [](std::string_view p) { return p == "ff"; });
  return !zeros && !broadcast;
}

}  // namespace

std::vector<std::string> parse_arp_neighbours(std::string_view table) {
  std::vector<std::string> neighbours;
  std::size_t start = 0;
  while (start < table.size()) {
    auto end = table.find('\n', start);
    if (end == std::string_view::npos) end = table.size();
    std::string_view line = table.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::string lower = ascii_lower(line);
    if (lower.find("incomplete") != std::string::npos) continue;
    const auto address = first_address(line);
    if (!address) continue;
    const auto [a, b, c, d] = *address;
    if ((a >= 224 && a <= 239) || d == 0 || d == 255) continue;
    const auto hardware = first_hardware_address(lower);
    if (!hardware || !names_a_host(*hardware)) continue;
    std::string text = fmt::format("{}.{}.{}.{}", a, b, c, d);
    if (std::find(neighbours.begin(), neighbours.end(), text) == neighbours.end())
      neighbours.push_back(std::move(text));
  }
  return neighbours;
}

std::vector<std::string> read_neighbour_table(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::string text;
  text.resize(table_limit);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return parse_arp_neighbours(common::decode_utf8_lossy(text));
}

}  // namespace hub
