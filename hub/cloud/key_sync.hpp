#pragma once

// The member-key sync: fetches the vessel's member keys when a reason is pending.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct HubContext;
struct KeySyncState;

inline constexpr auto key_sync_period = std::chrono::seconds(60);  // between passes

// A fresh key-sync state: the signature kept only in its checked form, `now_ms` as the last sync,
// nothing announced, no failures, no refresh yet, and the boot reason pending.
KeySyncState member_keys_state(const std::optional<std::string>& signature, std::int64_t now_ms);

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> sync_member_keys(std::shared_ptr<HubContext> ctx);

}  // namespace hub
