// Fuzz target: a router's GPS answer, any JSON a router could send.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "hub/net/router_json.hpp"
#include "hub/position/nmea.hpp"
#include "hub/position/router_position.hpp"

namespace {

// A false condition traps, so the fuzzing engine records the input as a crash.
void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // With exceptions off, malformed input comes back as a discarded value and the run ends quietly
  // on the next line.
  const auto answer = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded()) return 0;
  if (const auto fix = hub::read_location_json(answer)) {
    require(hub::is_usable_position(fix->lat, fix->lon));
    if (fix->acc) require(*fix->acc >= 0);
    // A fix read from location JSON carries a position and perhaps an accuracy, never speed,
    // dilution or satellite count.
    require(!fix->sogKn && !fix->hdop && !fix->sats);
  }
  (void)hub::dms_to_degrees(answer);
  (void)hub::json_text_member(answer, {"a", "latitude"});
  (void)hub::json_number_member(answer, {"a", "latitude"});
  return 0;
}
