#pragma once

// `discover_shelly`: the Shelly devices that announce themselves on the LAN over mDNS, as the
// page lists them for wiring.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/base/native_call.hpp"

namespace app::native {

struct LanDevice {
  std::string name;  // the service's full name, ending in a dot
  std::string host;  // its host name without trailing dots
  std::vector<std::string> ips;
};

// Browses "_shelly._tcp.local." for min(window, 10) s; one device per host, the first resolved.
boost::asio::awaitable<std::expected<std::vector<LanDevice>, std::string>> browse_shelly_devices(
    std::uint64_t window_secs);

// The command: reads `timeoutSecs` and answers [{name, host, ips}, …].
boost::asio::awaitable<Answer> discover_shelly(NativeCall& call);

}  // namespace app::native
