#pragma once

// The start every test of the running hub shares: a state folder of its own, the hub started over
// it with no log folder (so that it logs to standard error alone), and the wait for its API's
// banner.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include <gtest/gtest.h>

#include "testing/process.hpp"

namespace testing_support {

// The hub's HTTP port when hub.json does not name another.
inline constexpr std::uint16_t hub_port = 8722;
// What the hub logs once its API listens on that port.
inline constexpr std::string_view hub_banner = "hub: management API on 0.0.0.0:8722";

// <state>/Saltwhistler/hub.json
std::filesystem::path hub_json_path(const std::filesystem::path& state);

// The hub's environment over the state folder `state`.
ProcessOptions hub_options(const std::filesystem::path& state);

// Whether the hub logged `banner` within `timeout`; a failure carries what it wrote to standard
// error. The wait is far above the normal second or so: a sanitized hub on a busy machine with
// two cores may take many times that to load.
::testing::AssertionResult hub_ready(ChildProcess& hub, std::chrono::milliseconds timeout = std::chrono::seconds(120),
                                     std::string_view banner = hub_banner);

}  // namespace testing_support
