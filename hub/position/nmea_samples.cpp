/*
 * Turns received text into discovery results and those into JSON. Each line passes
 * classify_nmea_line first; analyze_nmea_sample gathers talkers, sentence kinds, a sample line and
 * a position from the accepted lines alone. The comparison function ranks finished sources but
 * nothing here applies it, so whoever fills a result has to sort it before it is written. The
 * writers build ordered JSON, whose members come out in the order they are assigned.
 */
#include "hub/position/nmea_samples.hpp"

#include <algorithm>

#include "hub/core/text.hpp"
#include "hub/net/ipv4_address.hpp"
#include "hub/position/nmea.hpp"

namespace hub {

namespace {

bool is_capital(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_capital_or_digit(char c) {
  return is_capital(c) || (c >= '0' && c <= '9');
}

void add_distinct(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

// Cheap shape checks come first, then the checksum, then the address. Outer white space is trimmed
// beforehand, so a trailing "\r" does not count as text after the checksum.
std::optional<NmeaAddress> classify_nmea_line(std::string_view line) {
  line = undouble_nmea_start(trim_unicode(line));
  if (line.empty() || (line.front() != '$' && line.front() != '!')) return std::nullopt;
  const auto star = line.rfind('*');
  if (star == std::string_view::npos || line.size() - star - 1 != 2) return std::nullopt;
  const auto checksum = read_nmea_checksum(line.substr(star + 1));
  // Position 0 holds the start character, so star is at least 1 and star - 1 cannot wrap. The XOR
  // covers this body only, without the start character or the "*".
  const auto body = line.substr(1, star - 1);
  if (!checksum || *checksum != nmea_xor(body)) return std::nullopt;
  const auto comma = body.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto address = body.substr(0, comma);
  if (address.empty() || !std::all_of(address.begin(), address.end(), is_capital_or_digit)) return std::nullopt;
  // A leading "P" settles the form: such an address is never tried as a two-letter talker, even at
  // five characters.
  if (address.front() == 'P') {
    if (address.size() < 3 || address.size() > 9) return std::nullopt;
    return NmeaAddress{"P", std::string(address.substr(1))};
  }
  // Only the talker must be letters; the other three may hold digits, so "GP1MC" gives "GP" and
  // "1MC".
  if (address.size() != 5 || !is_capital(address[0]) || !is_capital(address[1])) return std::nullopt;
  return NmeaAddress{std::string(address.substr(0, 2)), std::string(address.substr(2))};
}

std::optional<NmeaSource> analyze_nmea_sample(std::string_view protocol, std::string_view host, std::uint16_t port,
                                              std::string_view text) {
  NmeaSource source;
  std::optional<std::string_view> first_line, position_line;
  std::string accepted;  // only checksummed lines reach the position reader
  for (const auto piece : split_line_breaks(text)) {
    const auto address = classify_nmea_line(piece);
    if (!address) continue;
    // Only trimmed: classify_nmea_line undoubles a "$$" for its own reading, so the sample keeps
    // the line as it was received.
    const auto line = trim_unicode(piece);
    add_distinct(source.talkers, address->talker);
    add_distinct(source.sentences, address->sentence);
    if (!first_line) first_line = line;
    if (!position_line && (address->sentence == "RMC" || address->sentence == "GGA")) position_line = line;
    accepted.append(line);
    accepted += '\n';
  }
  if (!first_line) return std::nullopt;
  std::sort(source.talkers.begin(), source.talkers.end());
  std::sort(source.sentences.begin(), source.sentences.end());
  // The position reader weighs all accepted lines together, so the fix may come from another line
  // than the sample. It may also stay empty although a position line was seen, as with an RMC of
  // status V.
  if (const auto fix = parse_nmea_sentences(accepted)) source.fix = NmeaPosition{fix->lat, fix->lon};
  source.sample = std::string(position_line ? *position_line : *first_line);
  source.protocol = std::string(protocol);
  source.host = std::string(host);
  source.port = port;
  return source;
}

std::optional<NmeaSource> udp_source_record(std::string_view host, std::uint16_t port, std::string_view text) {
  return analyze_nmea_sample("udp", host, port, text);
}

bool nmea_source_order(const NmeaSource& a, const NmeaSource& b) {
  if (a.fix.has_value() != b.fix.has_value()) return a.fix.has_value();
  const bool a_udp = a.protocol == "udp", b_udp = b.protocol == "udp";
  if (a_udp != b_udp) return a_udp;
  const auto a_ip = parse_ipv4(a.host), b_ip = parse_ipv4(b.host);
  if (a_ip.has_value() != b_ip.has_value()) return a_ip.has_value();
  // The line before returned unless both hosts parsed or neither did, so b_ip holds a value
  // whenever a_ip does.
  if (a_ip && *a_ip != *b_ip) return *a_ip < *b_ip;
  if (!a_ip && a.host != b.host) return a.host < b.host;
  return a.port < b.port;
}

nlohmann::ordered_json write_position_view(const NmeaPosition& position) {
  nlohmann::ordered_json view = nlohmann::ordered_json::object();
  view["lat"] = position.lat;
  view["lon"] = position.lon;
  return view;
}

// Without a position the member is written as null, not left out.
void write_fix_member(nlohmann::ordered_json& object, const NmeaSource& source) {
  object["fix"] = source.fix ? write_position_view(*source.fix) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json write_nmea_source(const NmeaSource& source) {
  nlohmann::ordered_json view = nlohmann::ordered_json::object();
  view["protocol"] = source.protocol;
  view["host"] = source.host;
  view["port"] = source.port;
  view["talkers"] = source.talkers;
  view["sentences"] = source.sentences;
  write_fix_member(view, source);
  view["sample"] = source.sample;
  return view;
}

nlohmann::ordered_json write_skipped_port(const SkippedPort& skipped) {
  nlohmann::ordered_json view = nlohmann::ordered_json::object();
  view["protocol"] = skipped.protocol;
  view["port"] = skipped.port;
  view["error"] = skipped.error;
  return view;
}

// Both lists start as explicit arrays, so an empty result is written as [] and not as null.
nlohmann::ordered_json write_nmea_discovery_result(const NmeaDiscoveryResult& result) {
  nlohmann::ordered_json sources = nlohmann::ordered_json::array();
  for (const auto& source : result.sources) sources.push_back(write_nmea_source(source));
  nlohmann::ordered_json skipped = nlohmann::ordered_json::array();
  for (const auto& port : result.skipped) skipped.push_back(write_skipped_port(port));
  nlohmann::ordered_json view = nlohmann::ordered_json::object();
  view["sources"] = std::move(sources);
  view["skipped"] = std::move(skipped);
  return view;
}

}  // namespace hub
