#pragma once

// The self-update that a co-owner asks for: started detached, its outcome shows only in the log.

#include <filesystem>

#include <boost/asio/awaitable.hpp>

namespace hub {

// Installs the newest hub release under `state_base` and restarts into it, logging the outcome.
boost::asio::awaitable<void> self_update_task(std::filesystem::path state_base);

}  // namespace hub
