/*
 * Gathers mDNS service announcements on the LAN for a limited time and answers them as a list of
 * objects. discover_shelly reads the window from the call's arguments, has browse_shelly_devices
 * collect the devices and converts each one; an error at any of these steps is returned in place
 * of the list. The browse ends by the clock, not by a device count, so finding nothing takes the
 * whole window and gives an empty list.
 */
#include "app/native/shelly_discovery.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include <boost/asio/this_coro.hpp>

#include "app/native/mdns_browser.hpp"

namespace app::native {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t longest_window_secs = 10;
constexpr auto event_wait = std::chrono::milliseconds(200);

}  // namespace

asio::awaitable<std::expected<std::vector<LanDevice>, std::string>> browse_shelly_devices(std::uint64_t window_secs) {
  auto browser = MdnsBrowser::start(co_await asio::this_coro::executor);
  if (!browser) co_return std::unexpected(fmt::format("mDNS daemon error: {}", browser.error()));
  if (auto browsing = (*browser)->browse("_shelly._tcp.local."); !browsing) {
    co_return std::unexpected(fmt::format("mDNS browse error: {}", browsing.error()));
  }
  // The cap comes before the conversion to seconds, so a huge count cannot overflow the deadline:
  // 60 becomes 10, and 0 skips the loop.
  const auto window_ends = Clock::now() + std::chrono::seconds(std::min(window_secs, longest_window_secs));
  std::vector<LanDevice> devices;
  while (Clock::now() < window_ends) {
    auto resolved = co_await (*browser)->next_resolved(event_wait);
    if (!resolved) continue;
    std::string host = resolved->host;
    while (!host.empty() && host.back() == '.') host.pop_back();
    // Compared after the dots are stripped, so "a.local." and "a.local" count as one host;
    // addresses in a later announcement are not merged in.
    if (std::any_of(devices.begin(), devices.end(), [&](const LanDevice& d) { return d.host == host; })) continue;
    LanDevice device{resolved->full_name, std::move(host), {}};
    for (const auto& address : resolved->addresses) device.ips.push_back(address.to_string());
    devices.push_back(std::move(device));
  }
  (*browser)->shutdown();
  co_return devices;
}

asio::awaitable<Answer> discover_shelly(NativeCall& call) {
  auto window = CallArgs(call).u64("timeoutSecs");
  if (!window) co_return std::unexpected(window.error());
  auto devices = co_await browse_shelly_devices(*window);
  if (!devices) co_return std::unexpected(devices.error());
  Answer::value_type list = Answer::value_type::array();
  for (const auto& d : *devices) {
    // name, host, ips: in that order where the answer keeps its members' order.
    Answer::value_type device;
    device["name"] = d.name;
    device["host"] = d.host;
    device["ips"] = d.ips;
    list.push_back(std::move(device));
  }
  co_return list;
}

}  // namespace app::native
