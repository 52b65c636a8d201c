// Fuzz target: any body a Peplink or Cradlepoint router could answer, through every reader of
// its answers, the envelopes, the masking and the view writers.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hub/net/router_json.hpp"
#include "hub/position/nmea.hpp"
#include "hub/routers/cradlepoint_readers.hpp"
#include "hub/routers/peplink_readers.hpp"
#include "hub/routers/router_reading.hpp"

namespace {

// Traps when a condition fails, so a broken rule ends the run as a crash. One parsed answer goes
// through the readers of both router makes, whichever it resembles, and is masked last because
// masking changes it in place.
void require(bool condition) {
  if (!condition) __builtin_trap();
}

// The text is dropped: the point is that writing finishes. Strings copied from the answer may hold
// bad UTF-8, on which the default strict handler would throw.
void written(const hub::JsonOut& view) {
  (void)view.dump(-1, ' ', false, hub::JsonOut::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)hub::check_read_path(body);
  auto answer = hub::parse_router_answer(body);
  // Parsing reports malformed text as a discarded value, and the readers below are meant for
  // parsed JSON only.
  if (answer.is_discarded()) return 0;

  // Peplink.
  if (const auto payload = hub::unwrap_peplink_answer(answer)) {
    // The payload is a pointer, followed only once the unwrapped result has tested true.
    if (const auto wan = hub::read_peplink_wan_type(*payload.payload)) {
      require(wan->up == (wan->wan != "none"));
      written(hub::to_ordered_json(*wan));
    }
    if (const auto modem = hub::read_peplink_cellular(*payload.payload)) written(hub::to_ordered_json(*modem));
    if (const auto model = hub::read_peplink_device_info(*payload.payload)) written(hub::to_ordered_json(*model));
    (void)hub::read_peplink_firmware(*payload.payload);
  } else {
    // A refused envelope has to say why, so an empty reason traps.
    require(!payload.failure.empty());
  }
  (void)hub::peplink_answer_status(answer);
  if (const auto fix = hub::read_peplink_fix(answer)) require(hub::is_usable_position(fix->lat, fix->lon));
  (void)hub::read_peplink_gps_state(answer);
  (void)hub::peplink_gps_support(answer);

  // Cradlepoint.
  if (const auto payload = hub::unwrap_cradlepoint_answer(answer)) {
    if (const auto wan = hub::read_wan_type(*payload.payload)) written(hub::to_ordered_json(*wan));
    if (const auto modem = hub::read_cellular_diagnostics(*payload.payload)) written(hub::to_ordered_json(*modem));
    if (const auto model = hub::read_product_info(*payload.payload, payload.payload)) {
      written(hub::to_ordered_json(*model));
    }
    if (const auto apn = hub::read_apn_rule(*payload.payload)) written(hub::to_ordered_json(apn->second));
    (void)hub::cradlepoint_gps_support(*payload.payload);
  } else {
    require(!payload.failure.empty());
  }

  // Masking leaves no secret-looking member holding anything but the mask, null or containers.
  hub::redact_router_json(answer);
  // Only the top level is checked here; an array is passed over, as its items have indexes for
  // names.
  if (answer.is_object()) {
    for (const auto& [name, value] : answer.items()) {
      if (hub::is_secret_member_name(name) && value.is_primitive()) {
        // Numbers and booleans must be masked just as strings are; null alone may stay.
        require(value.is_null() || value == std::string(hub::secret_mask));
      }
    }
  }
  return 0;
}
