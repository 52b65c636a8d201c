// Fuzz target: discovery's line test, the summing up of a sample and the result's JSON.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8_text.hpp"
#include "hub/core/text.hpp"
#include "hub/position/nmea.hpp"
#include "hub/position/nmea_samples.hpp"

namespace {

// Traps on a false condition, which ends the run as a crash on the current input. The checks go
// from single lines, to the summary of a whole sample, to the JSON written from the collected
// sources.
void require(bool condition) {
  if (!condition) __builtin_trap();
}

// The search looks for a neighbour pair whose left item is not less than the right, so {"GP",
// "GP"} and {"GP", "GN"} both fail, while an empty or one-item list passes.
bool sorted_distinct(const std::vector<std::string>& list) {
  return std::adjacent_find(list.begin(), list.end(), std::greater_equal<>()) == list.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  for (const auto line : hub::split_line_breaks(raw)) {
    const auto address = hub::classify_nmea_line(line);
    if (!address) continue;
    require(!address->talker.empty() && !address->sentence.empty());
    // Either the talker is the single letter P, with a sentence of any length above zero, or the
    // address splits two and three, as GPRMC into GP and RMC.
    require(address->talker == "P" || (address->talker.size() == 2 && address->sentence.size() == 3));
  }
  const auto source = hub::analyze_nmea_sample("tcp", "192.168.1.20", 10110, common::decode_utf8_lossy(raw));
  if (source) {
    require(hub::classify_nmea_line(source->sample).has_value());
    require(!source->talkers.empty() && sorted_distinct(source->talkers));
    require(!source->sentences.empty() && sorted_distinct(source->sentences));
    if (source->fix) require(hub::is_usable_position(source->fix->lat, source->fix->lon));
  }
  // Raw bytes too: the writer must replace bad UTF-8, never throw.
  hub::NmeaDiscoveryResult result;
  if (source) result.sources.push_back(*source);
  if (const auto raw_source = hub::udp_source_record("fe80::1", 2000, raw)) result.sources.push_back(*raw_source);
  // substr stops at the end of shorter input, and at 64 bytes it may cut a character in half,
  // which gives the writer more bad UTF-8 to replace.
  result.skipped.push_back(hub::SkippedPort{"udp", 1456, std::string(raw.substr(0, 64))});
  std::sort(result.sources.begin(), result.sources.end(), hub::nmea_source_order);
  const std::string json =
      hub::write_nmea_discovery_result(result).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  require(json.front() == '{' && json.back() == '}' && common::is_valid_utf8(json));
  return 0;
}
