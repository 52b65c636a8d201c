#pragma once

// What travels on the relay websocket and the rules around it: the relay's address, the frames
// the hub writes, the nonce of a nonce ping, the session's periods and back-off, and the
// redaction of the token from every text that may reach the log. All pure but the nonce.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hub {

struct HubConfig;

inline constexpr auto relay_unregistered_retry = std::chrono::seconds(30);
inline constexpr auto relay_connect_timeout = std::chrono::seconds(30);
inline constexpr auto relay_write_timeout = std::chrono::seconds(30);
inline constexpr auto relay_ping_period = std::chrono::seconds(10);
inline constexpr auto relay_silence_limit = std::chrono::seconds(35);
inline constexpr auto relay_call_deadline = std::chrono::seconds(30);
inline constexpr std::int64_t relay_stable_session_secs = 60;
inline constexpr std::uint64_t relay_backoff_max_secs = 60;
inline constexpr std::uint64_t nonce_echo_periods = 3;
inline constexpr std::size_t nonce_length = 12;
// Member-key lists larger than these are refused and the keys held are kept.
inline constexpr std::size_t max_member_keys = 10'000;
inline constexpr std::size_t max_key_list_bytes = 4'194'304;

inline constexpr std::string_view relay_ping_text = R"({"type":"ping"})";

// The cloud call `path` (such as "/api/hub/keys") under `api_base` (its trailing "/" removed) with
// the query vid, device and t from the configuration; or the URL parser's error.
std::expected<std::string, std::string> cloud_call_url(std::string_view api_base, std::string_view path,
                                                       const HubConfig& config);

// The relay's websocket address: the call "/api/hub/ws" with http turned into ws and https into
// wss; any other scheme fails with "unsupported worker scheme {}".
std::expected<std::string, std::string> relay_ws_url(std::string_view api_base, const HubConfig& config);

// {"httpPort":…,"hubId":…,"lanIps":[…],"type":"hello","version":…,"webVersion":…|null}
std::string hello_frame(const HubConfig& config, const std::vector<std::string>& lan_ips,
                        const std::optional<std::string>& web_version);

// {"body":…,"id":…,"status":…,"type":"result"}, the body as one JSON string.
std::string result_frame(std::string_view id, std::uint16_t status, std::string_view body);

std::string nonce_ping_frame(std::string_view nonce);

// The 12 lowest base-36 digits (least significant first) of the clock in nanoseconds mixed with
// the counter; the clock before the epoch counts as 0.
std::string relay_nonce_at(std::uint64_t unix_ns, std::uint64_t counter);
std::string new_relay_nonce(std::uint64_t counter);

// The nonce ping period of a setting: 0 gives 900 s, otherwise the value held within 60..3600 s.
std::uint64_t nonce_ping_period_secs(std::uint64_t setting);

// The wait before the next connection attempt after `failures` short failures in a row.
std::uint64_t relay_backoff_secs(std::uint32_t failures);
// The failure count after a session that ended cleanly or not and lasted `secs`.
std::uint32_t next_relay_failures(std::uint32_t failures, bool clean, std::int64_t secs);

// "{} timed out after {}s".
std::string timed_out_text(std::string_view label, std::chrono::seconds limit);

// `text` with every occurrence of `secret` replaced by "…redacted…"; an empty secret changes
// nothing.
std::string replace_text(std::string_view text, std::string_view secret);

// `text` with the secret removed as written, form-urlencoded and percent-encoded (either case
// of hex digit), so that no form of it reaches the log.
std::string redact_secret(std::string_view text, std::string_view secret);

}  // namespace hub
