#pragma once

// The protobuf messages the hub exchanges with the Starlink dish's gRPC service: the one request
// it sends and the answers it decodes. Message and field names are the dish service's own; the
// decoder reports them in its failure texts ("DishAlerts.motors_stuck: ...").
//
// Every field is absent or present: a zero, false or empty value that arrives is present, and
// nothing is filled in for a field that does not arrive.
//
// Kept free of <expected>, fmt and Asio: the fuzzer builds this source with clang.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace hub {

// What the hub asks the dish, by the field number of the request's oneof member.
enum class DishRequestKind : std::uint16_t {
  reboot = 1001,
  get_status = 1004,
  get_device_info = 1008,
  get_location = 1017,
};

// The encoded `Request` of a kind: the member's key as a two-byte varint and its length 0.
std::string encode_dish_request(DishRequestKind kind);

namespace dish {

struct Status {
  std::optional<std::int32_t> code;
  std::optional<std::string> message;
  friend bool operator==(const Status&, const Status&) = default;
};

struct DeviceInfo {
  std::optional<std::string> id;  // the dish's serial
  std::optional<std::string> hardware_version;
  std::optional<std::string> software_version;
  std::optional<std::string> country_code;
  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

struct DeviceState {
  std::optional<std::uint64_t> uptime_s;
  friend bool operator==(const DeviceState&, const DeviceState&) = default;
};

struct DishObstructionStats {
  std::optional<float> fraction_obstructed;
  std::optional<float> valid_s;
  std::optional<bool> currently_obstructed;
  std::optional<float> time_obstructed;
  friend bool operator==(const DishObstructionStats&, const DishObstructionStats&) = default;
};

struct DishOutage {
  std::optional<std::int32_t> cause;
  std::optional<std::int64_t> start_timestamp_ns;
  std::optional<std::uint64_t> duration_ns;
  std::optional<bool> did_switch;
  friend bool operator==(const DishOutage&, const DishOutage&) = default;
};

struct DishGpsStats {
  std::optional<bool> gps_valid;
  std::optional<std::uint32_t> gps_sats;
  friend bool operator==(const DishGpsStats&, const DishGpsStats&) = default;
};

// Members in field order, which is also the order of the dish view's alert list.
struct DishAlerts {
  std::optional<bool> motors_stuck;                   // 1
  std::optional<bool> thermal_shutdown;               // 2
  std::optional<bool> thermal_throttle;               // 3
  std::optional<bool> unexpected_location;            // 4
  std::optional<bool> mast_not_near_vertical;         // 5
  std::optional<bool> slow_ethernet_speeds;           // 6
  std::optional<bool> install_pending;                // 8
  std::optional<bool> is_heating;                     // 9
  std::optional<bool> power_supply_thermal_throttle;  // 10
  std::optional<bool> is_power_save_idle;             // 11
  std::optional<bool> low_motor_current;              // 16
  std::optional<bool> lower_signal_than_predicted;    // 17
  std::optional<bool> slow_ethernet_speeds_100;       // 18
  std::optional<bool> obstruction_map_reset;          // 19
  std::optional<bool> dish_water_detected;            // 20
  std::optional<bool> router_water_detected;          // 21
  std::optional<bool> no_ethernet_link;               // 23
  friend bool operator==(const DishAlerts&, const DishAlerts&) = default;
};

struct DishGetStatusResponse {
  std::optional<DeviceInfo> device_info;                  // 1
  std::optional<DeviceState> device_state;                // 2
  std::optional<float> pop_ping_drop_rate;                // 1003
  std::optional<DishObstructionStats> obstruction_stats;  // 1004
  std::optional<DishAlerts> alerts;                       // 1005
  std::optional<float> downlink_throughput_bps;           // 1007
  std::optional<float> uplink_throughput_bps;             // 1008
  std::optional<float> pop_ping_latency_ms;               // 1009
  std::optional<bool> stow_requested;                     // 1010
  std::optional<DishOutage> outage;                       // 1014
  std::optional<DishGpsStats> gps_stats;                  // 1015
  std::optional<std::uint32_t> eth_speed_mbps;            // 1016
  std::optional<bool> is_snr_above_noise_floor;           // 1018
  std::optional<float> signal_quality;                    // 1057
  friend bool operator==(const DishGetStatusResponse&, const DishGetStatusResponse&) = default;
};

struct LlaPosition {
  std::optional<double> lat;
  std::optional<double> lon;
  std::optional<double> alt;
  friend bool operator==(const LlaPosition&, const LlaPosition&) = default;
};

struct GetLocationResponse {
  std::optional<LlaPosition> lla;  // 1
  std::optional<double> sigma_m;   // 4
  friend bool operator==(const GetLocationResponse&, const GetLocationResponse&) = default;
};

struct GetDeviceInfoResponse {
  std::optional<DeviceInfo> device_info;
  friend bool operator==(const GetDeviceInfoResponse&, const GetDeviceInfoResponse&) = default;
};

// The answer to a reboot: an empty message whose fields, if any, are skipped.
struct RebootResponse {
  friend bool operator==(const RebootResponse&, const RebootResponse&) = default;
};

// The oneof `kind`; monostate while no member arrived.
using ResponseKind =
    std::variant<std::monostate, RebootResponse, GetDeviceInfoResponse, GetLocationResponse, DishGetStatusResponse>;

struct Response {
  std::optional<Status> status;              // 2
  std::optional<std::uint64_t> api_version;  // 3
  ResponseKind kind;                         // 1001, 1004, 1017, 2004
  friend bool operator==(const Response&, const Response&) = default;
};

}  // namespace dish

// Why an answer could not be decoded: the text after "failed to decode Protobuf message: ", the
// field path (innermost first) and the description.
struct DishDecodeFailure {
  std::string text;
};

// The answer's message bytes (without the gRPC prefix) as a `Response`, or why they are not one.
// Any failure fails the whole answer. Pure; never reads past the input.
std::variant<dish::Response, DishDecodeFailure> decode_dish_response(std::string_view message);

// The call's failure text for a decode failure.
std::string dish_decode_error(const DishDecodeFailure& failure);

}  // namespace hub
