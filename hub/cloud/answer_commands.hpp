#pragma once

// The cloud link's own share of a delivered answer: the member-key signature it announces and the
// commands it carries. Each command id is carried out at most once per run and acknowledged by
// the next check-in.

#include <cstddef>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

namespace hub {

struct CloudContext;
class CloudHttpClient;

inline constexpr std::size_t handled_ids_limit = 256;

struct CloudCommand {
  std::string id;
  std::string cmd;
  bool operator==(const CloudCommand&) const = default;
};

// A command: an object whose "id" and "cmd" are non-empty strings; else none.
std::optional<CloudCommand> read_cloud_command(const nlohmann::json& value);

// Records the answer's "keysSig" in the key-sync state and wakes the key sync when one is due.
boost::asio::awaitable<void> apply_announced_keys_sig(CloudContext& ctx, const nlohmann::json& answer);

// Carries out the answer's "commands" not handled before in this run, then empties the handled
// set once it holds more than handled_ids_limit ids. A "self_update" starts its install as a task of
// its own (with its own client) and is acknowledged from that task, so the call never waits for it.
boost::asio::awaitable<void> handle_cloud_commands(CloudContext& ctx, const CloudHttpClient& http,
                                                   const nlohmann::json& answer);

}  // namespace hub
