#include "hub/position/nmea.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "hub/core/numbers.hpp"
#include "hub/core/text.hpp"

namespace hub {

bool is_usable_position(double lat, double lon) {
  if (std::isnan(lat) || std::isnan(lon)) return false;
  if (std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0) return false;
  return !(lat == 0.0 && lon == 0.0);
}

std::uint8_t nmea_xor(std::string_view body) {
  std::uint8_t sum = 0;
  for (const char c : body) sum ^= static_cast<std::uint8_t>(c);
  return sum;
}

std::optional<std::uint8_t> read_nmea_checksum(std::string_view two_chars) {
  return parse_integer<std::uint8_t>(two_chars, 16);
}

bool nmea_checksum_ok(std::string_view line) {
  if (line.empty() || line.front() != '$') return false;
  const auto star = line.rfind('*');
  if (star == std::string_view::npos) return true;
  if (line.size() - star - 1 < 2) return false;
  const auto expected = read_nmea_checksum(line.substr(star + 1, 2));
  return expected && *expected == nmea_xor(line.substr(1, star - 1));
}

namespace {

struct Fields {
  std::vector<std::string_view> items;
  // A field the sentence does not have reads as empty text.
  std::string_view operator[](std::size_t i) const { return i < items.size() ? items[i] : std::string_view{}; }
  std::size_t size() const { return items.size(); }
};

Fields split_fields(std::string_view body) {
  Fields fields;
  std::size_t start = 0;
  for (std::size_t comma = body.find(','); comma != std::string_view::npos; comma = body.find(',', start)) {
    fields.items.push_back(body.substr(start, comma - start));
    start = comma + 1;
  }
  fields.items.push_back(body.substr(start));
  return fields;
}

std::optional<double> number_field(std::string_view field) {
  return parse_float(trim_unicode(field));
}

// ddmm.mmmm (or dddmm.mmmm) with its hemisphere: degrees, south and west negative.
std::optional<double> coordinate(std::string_view value_field, std::string_view hemisphere) {
  const auto value = number_field(value_field);
  if (!value || hemisphere.empty()) return std::nullopt;
  const double degrees = std::floor(*value / 100.0);
  const double minutes = *value - 100.0 * degrees;
  if (minutes >= 60.0) return std::nullopt;
  const double result = degrees + minutes / 60.0;
  return hemisphere == "S" || hemisphere == "W" ? -result : result;
}

bool usable_position(std::optional<double> lat, std::optional<double> lon) {
  return lat && lon && is_usable_position(*lat, *lon);
}

struct RmcReading {
  double lat, lon;
  std::optional<double> sog_kn;
};

std::optional<RmcReading> read_rmc(const Fields& f) {
  if (f.size() < 3 || f[2] != "A") return std::nullopt;
  const auto lat = coordinate(f[3], f[4]);
  const auto lon = coordinate(f[5], f[6]);
  if (!usable_position(lat, lon)) return std::nullopt;
  auto sog = number_field(f[7]);
  if (sog && (!std::isfinite(*sog) || *sog < 0.0)) sog.reset();
  if (sog && *sog == 0.0) sog = 0.0;  // a speed of -0 is 0
  return RmcReading{*lat, *lon, sog};
}

std::optional<NmeaFix> read_gga(const Fields& f) {
  const auto quality = number_field(f[6]);
  if (!quality || !(*quality > 0.0)) return std::nullopt;
  const auto lat = coordinate(f[2], f[3]);
  const auto lon = coordinate(f[4], f[5]);
  if (!usable_position(lat, lon)) return std::nullopt;
  NmeaFix fix;
  fix.lat = *lat;
  fix.lon = *lon;
  fix.hdop = number_field(f[8]);
  // Receivers estimate horizontal accuracy as about five metres per unit of HDOP.
  if (fix.hdop && *fix.hdop * 5.0 >= 0.0) fix.acc = *fix.hdop * 5.0;
  fix.sats = parse_integer<std::uint32_t>(trim_unicode(f[7]));
  return fix;
}

}  // namespace

std::optional<NmeaFix> parse_nmea_sentences(std::string_view text) {
  std::optional<RmcReading> rmc;
  std::optional<NmeaFix> gga;
  for (const auto piece : split_line_breaks(text)) {
    const auto line = trim_unicode(piece);
    if (line.empty() || line.front() != '$' || !nmea_checksum_ok(line)) continue;
    const auto star = line.rfind('*');
    const auto body = star == std::string_view::npos ? line.substr(1) : line.substr(1, star - 1);
    const Fields fields = split_fields(body);
    const std::string_view address = fields[0];
    if (address.size() < 3) continue;
    const auto kind = address.substr(address.size() - 3);
    if (kind == "RMC") {
      if (auto reading = read_rmc(fields)) rmc = reading;
    } else if (kind == "GGA") {
      if (auto fix = read_gga(fields)) gga = fix;
    }
  }
  if (rmc) {
    NmeaFix fix;
    fix.lat = rmc->lat;
    fix.lon = rmc->lon;
    fix.sogKn = rmc->sog_kn;
    if (gga) {
      fix.hdop = gga->hdop;
      fix.sats = gga->sats;
    }
    return fix;
  }
  return gga;
}

}  // namespace hub
