#pragma once

// Small pure rules shared by the router commands, the task loops and the cloud link: router field
// defaults, the position device ids, the cloud's answer status, the cloud's valve profiles, the
// router poll's per-pass vendor list, and picking texts or hooks out of device answers. None of
// them touches the context, the disk or the network, and none logs.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/core/config_records.hpp"
#include "hub/core/hub_config.hpp"

namespace hub {

// The name itself when given, also when empty; "Router" when absent.
std::string default_router_name(const std::optional<std::string>& name);

// Absent stays absent; a given text loses white space at both ends.
std::optional<std::string> trimmed_text(const std::optional<std::string>& text);

// The record, or an empty one (texts empty, numbers 0, gpsEnabled false, enabled true).
RouterConfig router_config_or_default(const std::optional<RouterConfig>& router);

// The distinct position device ids: the source's first (when it has a host, is enabled and has a
// devId), then each enabled GPS router's gpsDevId, in stored order.
std::vector<std::string> gps_device_ids(const HubConfig& config);

// Success for 2xx; else "REFUSED by the cloud: HTTP {status} (device {device_id})".
std::expected<void, std::string> cloud_status_ok(std::uint16_t status, std::string_view device_id);

// One valve's run profile as the cloud sends it; each value is unset unless it had the right type.
struct CloudValveProfile {
  std::optional<std::uint64_t> durationSecs;
  std::optional<double> volumeCapL;
  std::optional<bool> autoRestart;
  bool operator==(const CloudValveProfile&) const = default;
};

inline constexpr std::size_t valve_id_max_chars = 16;

// The profiles of a check-in answer's "linktap" member, keyed by the trimmed valve id cut to 16
// characters (a later name that comes out the same replaces an earlier one); none without "linktap".
std::optional<std::map<std::string, CloudValveProfile>> read_valve_profiles(const nlohmann::json& answer);

// One router's outcome in a poll pass; `router` is its position in the pass's router list.
struct RouterPollOutcome {
  std::size_t router = 0;
  std::optional<std::string> error;
};

struct RouterPassOutcome {
  std::string vendor;
  bool failed = false;
  bool operator==(const RouterPassOutcome&) const = default;
};

// The vendor and failed flag of each polled router, in pass order. An outcome that names no router
// of the list is left out.
std::vector<RouterPassOutcome> router_pass_outcomes(std::span<const RouterPollOutcome> outcomes,
                                                    std::span<const RouterConfig> routers);

// False when the name, lower-cased in ASCII, ends in ".measurement"; else true.
bool not_a_measurement_event(std::string_view event);

// The keys the member-key signature counts: a non-empty key with one of the six known roles.
bool key_counts_for_signature(const MemberKey& key);

// The name=value part of each Set-Cookie value, in order: values with bytes outside printable
// ASCII (tab aside) and values empty before their first ";" are skipped.
std::vector<std::string> set_cookie_pairs(std::span<const std::string> set_cookie_values);

// The URLs a Shelly device already carries for `event` (exact), in list order.
std::vector<std::string> existing_hook_urls(const nlohmann::json& device_hooks, std::string_view event);

// One text per element of a LinkTap gateway's dev_name array: the string, or empty for any other value.
std::vector<std::string> dev_name_texts(const nlohmann::json& dev_name);

// The wanted hook with only the URLs the device does not carry yet for its event, or none.
std::optional<DesiredHook> missing_desired_hook(const nlohmann::json& device_hooks, const DesiredHook& wanted);

}  // namespace hub
