/*
 * Keeps the vendor rows in one fixed table and answers questions about a router from its row,
 * found either by vendor text or by the kind of its client. Lookups by text share one search, and
 * each caller decides for itself what an unknown vendor means: a fallback value, an empty list or
 * a plain no. A refusal sentence is put together from the phrase stored in the row's own operation
 * and the row's display name.
 */
#include "hub/routers/router_vendors.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace hub {

namespace {

// Copies of the rows: each is constant-initialized in its own file, so before this table is built.
const std::array<RouterVendor, 3> vendors{{starlink_vendor, peplink_vendor, cradlepoint_vendor}};

}  // namespace

std::span<const RouterVendor> router_vendors() {
  return vendors;
}

const RouterVendor& router_vendor_of(const RouterClient& client) {
  // For a dish this yields the row object itself, not its copy in the table above, so compare rows
  // by their vendor text and not by address.
  return std::visit([](const auto& kind) -> const RouterVendor& { return vendor_row(kind); }, client);
}

std::string router_refusal_text(const RouterVendor& row, std::string_view phrase) {
  return fmt::format("{} is not supported on a {} through the hub — use the device's own app or admin pages", phrase,
                     row.display_name);
}

std::optional<std::string> router_capability_texts(const RouterClient& client, std::string_view action) {
  const auto& row = router_vendor_of(client);
  const auto& operations = row.operations;
  std::optional<std::string_view> phrase;
  // An action not listed here, such as "refresh", leaves the phrase empty and gets the same empty
  // answer as a supported one.
  if (action == "apn") phrase = operations.apn.refused();
  if (action == "read") phrase = operations.read.refused();
  if (action == "reboot") phrase = operations.reboot.refused();
  if (action == "password") phrase = operations.sign_in.refused();
  if (!phrase) return std::nullopt;
  return router_refusal_text(row, *phrase);
}

const RouterVendor* find_router_vendor(std::string_view vendor) {
  const auto it = std::find_if(vendors.begin(), vendors.end(), [&](const auto& row) { return row.vendor == vendor; });
  // Points into the static table, so callers may keep the pointer.
  return it == vendors.end() ? nullptr : &*it;
}

bool is_known_vendor(std::string_view vendor) {
  return find_router_vendor(vendor) != nullptr;
}

bool router_signs_in(std::string_view vendor) {
  const auto* row = find_router_vendor(vendor);
  return !row || row->operations.sign_in.run() != nullptr;
}

std::vector<std::string> router_capabilities(std::string_view vendor) {
  std::vector<std::string> caps;
  if (const auto* row = find_router_vendor(vendor)) caps.assign(row->capabilities.begin(), row->capabilities.end());
  return caps;
}

std::uint16_t router_default_port(std::string_view vendor) {
  const auto* row = find_router_vendor(vendor);
  return row ? row->default_port : 443;
}

std::string_view router_default_user(std::string_view vendor) {
  const auto* row = find_router_vendor(vendor);
  return row ? row->default_user : "admin";
}

std::string default_router_name(const std::optional<std::string>& name) {
  return name ? *name : std::string("Router");
}

RouterConfig router_config_or_default(const std::optional<RouterConfig>& router) {
  return router ? *router : RouterConfig{};
}

}  // namespace hub
