/*
 * Passes router commands to the operations in the vendor row that fits the client, so callers need
 * no vendor switch. GPS switching, the location, the identity and the uplink are plain calls that
 * the row supplies. The APN, reboot, raw read and new sign-in go through an action: its runnable
 * part is awaited when there is one, and otherwise its refusal becomes the error. Two converters
 * beside them shape a dish state and a GPS fix for a reading.
 */
#include "hub/routers/router_operations.hpp"

#include <fmt/format.h>

#include "hub/routers/router_vendors.hpp"

namespace hub {

namespace asio = boost::asio;

namespace {

// The coroutines below hold references into the row across a co_await, so the row must outlive the
// call.
const RouterOperations& operations_of(const RouterClient& client) {
  return router_vendor_of(client).operations;
}

// What an action the client's vendor refuses answers: the refusal the commands give before.
template <class Run>
std::string refusal_of(const RouterClient& client, const VendorAction<Run>& action) {
  return router_refusal_text(router_vendor_of(client), action.refused().value_or(""));
}

}  // namespace

WanView dish_wan_view(const DishView& dish) {
  WanView view;
  view.wan = "starlink";
  view.upKnown = true;
  // Down takes an active outage with a known duration above the grace: 120000 ms is still up,
  // 120001 ms is down, and an active outage without a duration counts as up.
  view.up = !dish.outage_active || !dish.outage_duration_ms || *dish.outage_duration_ms <= dish_outage_grace_ms;
  return view;
}

FixView fix_view(const NmeaFix& fix) {
  return FixView{fix.lat, fix.lon, fix.acc};
}

asio::awaitable<std::expected<void, std::string>> set_router_gps(const RouterClient& client, bool on) {
  co_return co_await operations_of(client).set_gps(client, on);
}

asio::awaitable<RouterLocation> read_router_location(const RouterClient& client, bool want_fix) {
  co_return co_await operations_of(client).read_location(client, want_fix);
}

asio::awaitable<std::expected<ModelView, std::string>> identify_router(const RouterClient& client) {
  co_return co_await operations_of(client).identify(client);
}

asio::awaitable<std::expected<UplinkReading, std::string>> read_router_wan(const RouterClient& client) {
  co_return co_await operations_of(client).read_wan(client);
}

asio::awaitable<std::expected<ApnRule, std::string>> read_router_apn(const RouterClient& client) {
  const auto& apn = operations_of(client).apn;
  if (const auto* access = apn.run()) co_return co_await access->read(client);
  co_return std::unexpected(refusal_of(client, apn));
}

// The name is a view, so the caller's text must last until the awaited write ends.
asio::awaitable<std::expected<void, std::string>> write_router_apn(const RouterClient& client, std::size_t rule_index,
                                                                   ApnMode mode, std::string_view apn) {
  const auto& action = operations_of(client).apn;
  // Reading and writing share one action, so a vendor refuses both with the same text.
  if (const auto* access = action.run()) co_return co_await access->write(client, rule_index, mode, apn);
  co_return std::unexpected(refusal_of(client, action));
}

asio::awaitable<std::expected<void, std::string>> reboot_managed_router(const RouterClient& client) {
  const auto& reboot = operations_of(client).reboot;
  if (const auto* run = reboot.run()) co_return co_await (*run)(client);
  co_return std::unexpected(refusal_of(client, reboot));
}

asio::awaitable<std::expected<RawRead, std::string>> read_router_raw(const RouterClient& client,
                                                                     std::string_view path) {
  const auto& read = operations_of(client).read;
  if (const auto* run = read.run()) co_return co_await (*run)(client, path);
  co_return std::unexpected(refusal_of(client, read));
}

asio::awaitable<std::expected<ModelView, std::string>> sign_in_router(const RouterClient& client) {
  const auto& sign_in = operations_of(client).sign_in;
  if (const auto* run = sign_in.run()) co_return co_await (*run)(client);
  co_return std::unexpected(refusal_of(client, sign_in));
}

}  // namespace hub
