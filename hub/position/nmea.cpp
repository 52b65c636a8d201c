// The twin of app/web/positions/nmea.ts: the same sentences, read by the same rules.

#include "hub/position/nmea.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "hub/core/numbers.hpp"
#include "hub/core/text.hpp"
#include "hub/position/fix_accuracy.hpp"

namespace hub {

bool is_usable_position(double lat, double lon) {
  // NaN needs its own test: each range comparison below is false for it, so it would pass as a
  // position.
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

std::string_view undouble_nmea_start(std::string_view line) {
  if (line.starts_with("$$")) line.remove_prefix(1);
  return line;
}

bool nmea_checksum_ok(std::string_view line) {
  line = undouble_nmea_start(line);
  if (line.empty() || line.front() != '$') return false;
  const auto star = line.rfind('*');
  if (star == std::string_view::npos) return true;
  // A star with fewer than two characters after it fails; only a line with no star at all may go
  // unchecked.
  if (line.size() - star - 1 < 2) return false;
  const auto expected = read_nmea_checksum(line.substr(star + 1, 2));
  // For "$A*41" the star is at index 2, so the body is the one byte "A", 0x41, and the line
  // passes.
  return expected && *expected == nmea_xor(line.substr(1, star - 1));
}

namespace {

// The items are views into the caller's line, so a Fields must not outlive that text.
struct Fields {
  std::vector<std::string_view> items;
  // A field the sentence does not have reads as empty text.
  std::string_view operator[](std::size_t i) const { return i < items.size() ? items[i] : std::string_view{}; }
  std::size_t size() const { return items.size(); }
};

// Empty fields are kept so that the later ones hold their index: "GPRMC,,A" gives three. Even an
// empty body gives one empty field.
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

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// ddmm.mmmm (or dddmm.mmmm) with its hemisphere letter: `positive` or `negative`, in either case.
// A letter of the other axis, or anything else, is no hemisphere.
std::optional<double> coordinate(std::string_view value_field, std::string_view hemisphere, char positive,
                                 char negative) {
  const auto value = number_field(value_field);
  if (!value || hemisphere.size() != 1) return std::nullopt;
  const char letter = upper(hemisphere.front());
  if (letter != positive && letter != negative) return std::nullopt;
  // 4807.038 splits into 48 degrees and 7.038 minutes, which makes 48.1173; with "S" it becomes
  // -48.1173.
  const double degrees = std::floor(*value / 100.0);
  const double minutes = *value - 100.0 * degrees;
  // 4875.0 would mean 75 minutes and is refused. A NaN gets past this comparison and is stopped
  // later by is_usable_position.
  if (minutes >= 60.0) return std::nullopt;
  const double result = degrees + minutes / 60.0;
  return letter == negative ? -result : result;
}

bool usable_position(std::optional<double> lat, std::optional<double> lon) {
  return lat && lon && is_usable_position(*lat, *lon);
}

// The mode indicator of NMEA 0183 2.3 and later: estimated (dead reckoning), manual input,
// simulated and not valid are positions the receiver did not measure.
bool unmeasured_mode(std::string_view mode) {
  // A missing or empty mode counts as measured, so sentences without that field are still read.
  if (mode.size() != 1) return false;
  const char m = upper(mode.front());
  return m == 'E' || m == 'M' || m == 'S' || m == 'N';
}

std::optional<NmeaCycleReader::Rmc> read_rmc(const Fields& f) {
  if (f.size() < 3 || f[2] != "A" || unmeasured_mode(f[12])) return std::nullopt;
  const auto lat = coordinate(f[3], f[4], 'N', 'S');
  const auto lon = coordinate(f[5], f[6], 'E', 'W');
  if (!usable_position(lat, lon)) return std::nullopt;
  auto sog = number_field(f[7]);
  // A bad speed costs only the speed; the position is still used.
  if (sog && (!std::isfinite(*sog) || *sog < 0.0)) sog.reset();
  if (sog && *sog == 0.0) sog = 0.0;  // a speed of -0 is 0
  return NmeaCycleReader::Rmc{*lat, *lon, sog};
}

std::optional<NmeaFix> read_gga(const Fields& f) {
  const auto quality = number_field(f[6]);
  // Written as a negated "greater than" so that a NaN quality is refused along with zero and
  // negative ones.
  if (!quality || !(*quality > 0.0)) return std::nullopt;
  // 6 estimated (dead reckoning), 7 manual input, 8 simulation: no measured position.
  if (*quality == 6.0 || *quality == 7.0 || *quality == 8.0) return std::nullopt;
  const auto lat = coordinate(f[2], f[3], 'N', 'S');
  const auto lon = coordinate(f[4], f[5], 'E', 'W');
  if (!usable_position(lat, lon)) return std::nullopt;
  NmeaFix fix;
  fix.lat = *lat;
  fix.lon = *lon;
  fix.hdop = number_field(f[8]);
  // Receivers estimate horizontal accuracy as about five metres per unit of HDOP.
  if (fix.hdop) fix.acc = reported_accuracy(*fix.hdop * 5.0);
  fix.sats = parse_integer<std::uint32_t>(trim_unicode(f[7]));
  return fix;
}

// The RMC decides the position whenever there is one, and the GGA then adds only its HDOP and
// satellite count. With neither sentence the result is the empty cycle.gga.
std::optional<NmeaFix> fix_of(const NmeaCycleReader::Cycle& cycle) {
  if (cycle.rmc) {
    NmeaFix fix;
    fix.lat = cycle.rmc->lat;
    fix.lon = cycle.rmc->lon;
    fix.sogKn = cycle.rmc->sog_kn;
    if (cycle.gga) {
      fix.hdop = cycle.gga->hdop;
      fix.sats = cycle.gga->sats;
    }
    return fix;
  }
  return cycle.gga;
}

}  // namespace

// Works in a fixed order: check the line, settle which cycle it belongs to, store its reading,
// then see whether the cycle is complete. The cycle is settled before the position is read, so a
// sentence with a new time ends the old cycle even when its own position is unusable.
std::optional<NmeaFix> NmeaCycleReader::add_line(std::string_view piece) {
  const auto line = undouble_nmea_start(trim_unicode(piece));
  if (line.empty() || line.front() != '$' || !nmea_checksum_ok(line)) return std::nullopt;
  const auto star = line.rfind('*');
  const auto body = star == std::string_view::npos ? line.substr(1) : line.substr(1, star - 1);
  const Fields fields = split_fields(body);
  const std::string_view address = fields[0];
  if (address.size() < 3) return std::nullopt;
  // Only the last three letters count, so "GPRMC" and "GNRMC" are both read as RMC.
  const auto kind = address.substr(address.size() - 3);
  const bool rmc = kind == "RMC", gga = kind == "GGA";
  if (!rmc && !gga) return std::nullopt;

  std::optional<NmeaFix> finished;
  auto time = number_field(fields[1]);
  // NaN differs even from itself, so keeping it would make each such sentence start a new cycle.
  if (time && !std::isfinite(*time)) time.reset();
  if (time && cycle_.time && *time != *cycle_.time) {
    const auto ended = fix_of(cycle_);
    if (ended) {
      // The ended cycle is handed out here only if its start was seen and it was not given before.
      // A first cycle holding only an RMC is therefore not returned, but stays in previous_ for
      // latest() and take_unhanded().
      if (cycle_.seen_from_start && !cycle_.given) finished = ended;
      previous_ = ended;
      previous_given_ = cycle_.given || finished.has_value();
    }
    // This cycle began with the line in hand, so it is marked as seen from its start.
    cycle_ = Cycle{time, true, false, {}, {}};
  } else if (time && !cycle_.time) {
    // Sentences read before any time was known stay in this cycle, which now takes its time from
    // this one.
    cycle_.time = time;
  }

  if (rmc) {
    // An unusable sentence leaves an earlier reading of the same cycle in place, while a usable
    // repeat replaces it.
    if (auto reading = read_rmc(fields)) cycle_.rmc = reading;
  } else if (auto fix = read_gga(fields)) {
    cycle_.gga = fix;
  }
  // This return cannot lose a fix held in `finished`: a line that has just started a cycle brings
  // only one of the two kinds, so it cannot also complete it.
  if (cycle_.rmc && cycle_.gga && !cycle_.given) {
    cycle_.given = true;
    return fix_of(cycle_);
  }
  return finished;
}

std::optional<NmeaFix> NmeaCycleReader::latest() const {
  if (auto fix = fix_of(cycle_)) return fix;
  return previous_;
}

std::optional<NmeaFix> NmeaCycleReader::take_unhanded() {
  if (auto fix = fix_of(cycle_)) {
    // Once the newest fix is given there is nothing to take; an older previous_ is not offered in
    // its place.
    if (cycle_.given) return std::nullopt;
    // Marking the cycle here also stops add_line from handing it out again when its other sentence
    // arrives.
    cycle_.given = true;
    return fix;
  }
  if (!previous_ || previous_given_) return std::nullopt;
  previous_given_ = true;
  return previous_;
}

std::optional<NmeaFix> parse_nmea_sentences(std::string_view text) {
  NmeaCycleReader reader;
  // The fixes add_line returns are dropped, since only the reader's final state matters here.
  for (const auto piece : split_line_breaks(text)) reader.add_line(piece);
  return reader.latest();
}

}  // namespace hub
