/*
 * Finds gateways by listening for mDNS announcements, by probing a whole /24 network, or by doing
 * both at once. Each way first gathers addresses and then keeps those that probe_gateway_address
 * confirms. The scan's probes run as separate coroutines that send their outcomes through a
 * channel back to the scan, which puts them in host order. The command functions turn a list or an
 * error into the page's answer, and the combined one merges both lists without duplicates.
 */
#include "app/native/gateway_discovery.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "app/native/lan_address.hpp"
#include "app/native/linktap_probe.hpp"
#include "app/native/mdns_browser.hpp"
#include "app/native/timed_io.hpp"
#include "common/ascii_case.hpp"

namespace app::native {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using Found = std::expected<AddressList, std::string>;

constexpr std::uint64_t longest_window_secs = 10;
constexpr std::uint64_t combined_window_secs = 4;
constexpr auto event_wait = std::chrono::milliseconds(200);

// Keeps the order of first sight, which a set would lose; a service announced twice is then probed
// once.
void append_new(AddressList& list, const std::string& address) {
  if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
}

// Each probe's outcome, by host number.
using ScanResults = asio::experimental::concurrent_channel<void(boost::system::error_code, unsigned, bool)>;

// Sends exactly one outcome whether the probe succeeds, fails or throws, because the scan counts
// outcomes and would wait for ever for a missing one. The address is taken by value, so it lives
// in the coroutine while the probe waits.
asio::awaitable<void> probe_into(ScanResults& results, unsigned n, std::string address) {
  bool found = false;
  try {
    found = co_await probe_gateway_address(std::move(address));
  } catch (...) {
    // A probe that failed lists nothing.
  }
  results.try_send(boost::system::error_code(), n, found);
}

}  // namespace

bool looks_like_gateway_name(std::string_view full_name) {
  // Lowered first, since the marks are in lower case: a name containing LinkTap or GW-02 matches.
  const std::string lower = common::lower_for_ascii_match(full_name);
  for (std::string_view mark : {"linktap", "gw-0", "gw-1", "gw-2"}) {
    if (lower.find(mark) != std::string::npos) return true;
  }
  return false;
}

asio::awaitable<Found> discover_gateways_mdns(std::uint64_t window_secs) {
  auto browser = MdnsBrowser::start(co_await asio::this_coro::executor);
  if (!browser) co_return std::unexpected(fmt::format("mDNS daemon error: {}", browser.error()));
  if (auto browsing = (*browser)->browse("_http._tcp.local."); !browsing) {
    co_return std::unexpected(fmt::format("mDNS browse error: {}", browsing.error()));
  }
  // The window is capped before it becomes a duration, so a huge number from the page cannot
  // overflow the clock: 60 gives 10 s, 3 stays 3, and 0 skips the loop and finds nothing.
  const auto window_ends = Clock::now() + std::chrono::seconds(std::min(window_secs, longest_window_secs));
  AddressList candidates;
  while (Clock::now() < window_ends) {
    // Waits in short pieces, so that a quiet network still brings the loop back to its look at the
    // clock.
    auto resolved = co_await (*browser)->next_resolved(event_wait);
    if (!resolved || !looks_like_gateway_name(resolved->full_name)) continue;
    // The advertised port is not used: the probe always asks port 80.
    for (const auto& address : resolved->addresses) append_new(candidates, address.to_string());
  }
  (*browser)->shutdown();

  AddressList found;
  // Probing starts after the window has closed and goes one address at a time, so it adds to the
  // total time.
  for (const auto& candidate : candidates) {
    if (co_await probe_gateway_address(candidate)) found.push_back(candidate);
  }
  co_return found;
}

asio::awaitable<Found> scan_subnet_for_gateways(LocalIpv4Lookup local_ipv4) {
  const auto local = local_ipv4();
  if (!local) co_return std::unexpected(fmt::format("Could not determine local IP: {}", local.error()));
  // The first three numbers of the local address make the network, whatever its real mask.
  const auto octets = parse_dotted_ipv4(*local);
  if (!octets)
    co_return std::unexpected(fmt::format("Could not determine local IP: {} is not an IPv4 address", *local));

  // Every probe runs at once; their sockets wait on the run time, not on threads.
  auto executor = co_await asio::this_coro::executor;
  // Room for every outcome, so try_send has a place for each even if none has been received yet.
  // The probes hold a reference to this channel, which is why the function collects all 254 before
  // it returns.
  ScanResults results(executor, 254);
  const auto address = [&](unsigned n) {
    return fmt::format("{}.{}.{}.{}", (*octets)[0], (*octets)[1], (*octets)[2], n);
  };
  for (unsigned n = 1; n <= 254; ++n) asio::co_spawn(executor, probe_into(results, n, address(n)), asio::detached);
  std::array<bool, 255> is_gateway{};
  for (unsigned received = 0; received < 254; ++received) {
    auto [ec, n, found] = co_await results.async_receive(use_tuple);
    if (!ec) is_gateway[n] = found;
  }
  AddressList found;
  for (unsigned n = 1; n <= 254; ++n) {
    if (is_gateway[n]) found.push_back(address(n));
  }
  co_return found;
}

asio::awaitable<Answer> discover_via_mdns(NativeCall& call) {
  // Read before any browsing, so a bad argument fails at once.
  auto window = CallArgs(call).u64("timeoutSecs");
  if (!window) co_return std::unexpected(window.error());
  auto found = co_await discover_gateways_mdns(*window);
  if (!found) co_return std::unexpected(found.error());
  co_return Answer::value_type(*found);
}

asio::awaitable<Answer> discover_via_subnet_scan(NativeCall&, LocalIpv4Lookup local_ipv4) {
  auto found = co_await scan_subnet_for_gateways(std::move(local_ipv4));
  if (!found) co_return std::unexpected(found.error());
  co_return Answer::value_type(*found);
}

asio::awaitable<Answer> discover_gateway(NativeCall&, LocalIpv4Lookup local_ipv4) {
  using namespace asio::experimental::awaitable_operators;
  // Both branches at once; a branch that fails adds nothing and its sentence is dropped.
  auto [by_mdns, by_scan] =
      co_await (discover_gateways_mdns(combined_window_secs) && scan_subnet_for_gateways(std::move(local_ipv4)));
  AddressList merged;
  // The mDNS finds come first: .20 and .5 merged with .5 and .9 from the scan give .20, .5, .9. If
  // both branches fail, the answer is an empty list and not an error.
  for (const auto* branch : {&by_mdns, &by_scan}) {
    if (!*branch) continue;
    for (const auto& address : **branch) append_new(merged, address);
  }
  co_return Answer::value_type(merged);
}

}  // namespace app::native
