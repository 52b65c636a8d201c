#pragma once

// One wiring attempt: one sensor job tried at one of its hosts. The host must answer as the job's
// device; then the sensor's webhooks are brought in line with the job's hooks (a hook it has for
// the event is updated, missing ones are created, and once more one per URL it dropped), read back
// to verify them, and, when every destination is in place and the job asks for it, Bluetooth is
// switched off. A sensor that stops answering, or wants a password the job lacks or has wrong,
// ends the attempt at that call with a sentence that says so. Nothing in the hub changes here: the
// result goes back to the job task.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "hub/core/config_records.hpp"
#include "hub/net/lan_http.hpp"
#include "hub/sensors/sensor_job_status.hpp"

namespace hub {

// The name of the hooks the hub creates on a sensor.
inline constexpr std::string_view shelly_hook_name = "saltwhistler";

// The device-information call failed: the host is not (reachable as) a Shelly device.
struct WiringNoAnswer {};
// The host answered as another device, before anything on it was changed; or it answered as the
// device and then stopped answering, or asked for a sign-in the hub cannot read: tried again.
struct WiringError {
  std::string text;
};
// An outcome: a status in state "wired" or "failed", and the job is finished; or in state
// "password" (the sensor is locked and the job's password is missing or wrong), and the job waits
// for its password.
using WiringResult = std::variant<WiringNoAnswer, WiringError, SensorJobStatus>;

// The state of a job whose sensor wants a password it does not have.
inline constexpr std::string_view sensor_job_needs_password = "password";

boost::asio::awaitable<WiringResult> wire_shelly_sensor(std::string host, std::int64_t now_ms,
                                                        const LanHttpClient& client, const SensorJob& job);

// Whether a device-information result belongs to the device `id` names: its "id" or "mac" (in any
// letter case, the MAC with or without colons) equal to the id, or the id ending with either, or
// the "id" ending with the id.
bool device_id_matches(const nlohmann::json& info, std::string_view id);

// D's URLs (in order, repeats kept) that no hook of `hooks` for D's event carries.
std::vector<std::string> missing_hook_urls(const nlohmann::json& hooks, const DesiredHook& wanted);

// The list a hook update sends: the wanted URLs, then the hook's own text URLs not yet listed.
nlohmann::json merged_hook_urls(const DesiredHook& wanted, const nlohmann::json& existing);

// The URLs a Shelly device already carries for `event` (exact), in list order.
std::vector<std::string> existing_hook_urls(const nlohmann::json& device_hooks, std::string_view event);

// The wanted hook with only the URLs the device does not carry yet for its event, or none.
std::optional<DesiredHook> missing_desired_hook(const nlohmann::json& device_hooks, const DesiredHook& wanted);

}  // namespace hub
