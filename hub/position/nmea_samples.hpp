#pragma once

// What NMEA source discovery makes of the text it receives: which lines are genuine NMEA 0183
// (checksummed) lines, one feed summed up as an NmeaSource, the order of sources in the answer,
// and the JSON of the discovery result.
//
// Kept free of <expected>, fmt and Asio: the fuzzers build these sources with clang.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace hub {

// A position as discovery shows it: degrees.
struct NmeaPosition {
  double lat = 0;
  double lon = 0;

  friend bool operator==(const NmeaPosition&, const NmeaPosition&) = default;
};

// The talker and sentence kind of an accepted line ("GP" and "RMC"; "P" and "GRME").
struct NmeaAddress {
  std::string talker;
  std::string sentence;

  friend bool operator==(const NmeaAddress&, const NmeaAddress&) = default;
};

// One discovered feed.
struct NmeaSource {
  std::string protocol;                // "tcp" or "udp"
  std::string host;                    // TCP: the probed address; UDP: the sender's address, without port
  std::uint16_t port = 0;              // TCP: the probed port; UDP: the hub's port the datagrams came in on
  std::vector<std::string> talkers;    // distinct, ascending byte order
  std::vector<std::string> sentences;  // distinct, ascending byte order
  std::optional<NmeaPosition> fix;
  std::string sample;  // one accepted line, trimmed

  friend bool operator==(const NmeaSource&, const NmeaSource&) = default;
};

// A UDP port the hub could not listen on.
struct SkippedPort {
  std::string protocol = "udp";
  std::uint16_t port = 0;
  std::string error;

  friend bool operator==(const SkippedPort&, const SkippedPort&) = default;
};

struct NmeaDiscoveryResult {
  std::vector<NmeaSource> sources;   // in nmea_source_order
  std::vector<SkippedPort> skipped;  // in port-table order
};

// A line that counts during discovery: "$" (or "$$", read as one) or "!", a correct two-digit
// checksum ending the line, and an address of capitals and digits: five characters with a
// two-letter talker, or a proprietary "P" address of 3 to 9 characters.
std::optional<NmeaAddress> classify_nmea_line(std::string_view line);

// The feed that a received text shows, from its accepted lines; none when no line is accepted.
std::optional<NmeaSource> analyze_nmea_sample(std::string_view protocol, std::string_view host, std::uint16_t port,
                                              std::string_view text);

// analyze_nmea_sample for the datagrams of one sender on one port.
std::optional<NmeaSource> udp_source_record(std::string_view host, std::uint16_t port, std::string_view text);

// Sources with a position first, then UDP before other protocols, then IPv4 hosts by their
// numbers before other hosts by their text, then the lower port.
bool nmea_source_order(const NmeaSource& a, const NmeaSource& b);

// The JSON of the result, members in the order the app reads them; compact when dumped.
nlohmann::ordered_json write_position_view(const NmeaPosition& position);
void write_fix_member(nlohmann::ordered_json& object, const NmeaSource& source);
nlohmann::ordered_json write_nmea_source(const NmeaSource& source);
nlohmann::ordered_json write_skipped_port(const SkippedPort& skipped);
nlohmann::ordered_json write_nmea_discovery_result(const NmeaDiscoveryResult& result);

}  // namespace hub
