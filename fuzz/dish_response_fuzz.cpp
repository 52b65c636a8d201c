// Fuzz target: the dish answer decoder and the dish view built on what it decodes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8_text.hpp"
#include "hub/routers/dish_messages.hpp"
#include "hub/routers/dish_view.hpp"

namespace {

// Stops the process on a false condition, so the fuzzing engine keeps the input that caused it as
// a crash; unlike assert, it also works in builds that define NDEBUG.
void require(bool condition) {
  if (!condition) __builtin_trap();
}

// An absent value passes, since a dish may leave a reading out; a present NaN or infinity traps.
void require_finite(const std::optional<double>& value) {
  if (value) require(std::isfinite(*value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const auto result = hub::decode_dish_response(raw);
  // Bytes that do not decode still have to give an error text in valid UTF-8. Returning here
  // leaves the std::get below to the decoded case.
  if (const auto* failure = std::get_if<hub::DishDecodeFailure>(&result)) {
    require(failure->text.starts_with("failed to decode Protobuf message: "));
    require(common::is_valid_utf8(hub::dish_decode_error(*failure)));
    return 0;
  }
  const auto& response = std::get<hub::dish::Response>(result);
  if (response.status && response.status->message) require(common::is_valid_utf8(*response.status->message));
  if (const auto* status = std::get_if<hub::dish::DishGetStatusResponse>(&response.kind)) {
    const auto view = hub::dish_status_view(*status);
    require(view.alerts.size() <= 17);
    // The list holds pointers into the view, so the optionals are checked in place.
    for (const auto* member :
         {&view.obstructionPct, &view.latencyMs, &view.lossPct, &view.downMbps, &view.upMbps, &view.signalPct})
      require_finite(*member);
    if (view.signalPct) require(*view.signalPct >= 0 && *view.signalPct <= 100);
    // The flag follows the mere presence of the outage message, whatever its fields hold.
    require(view.outage_active == status->outage.has_value());
    if (status->device_info) {
      const auto model = hub::dish_model_text(*status->device_info);
      require(model.model && model.model->starts_with("Starlink"));
      require(!model.mac);
    }
  }
  return 0;
}
