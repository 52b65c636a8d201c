#include "hub/routers/router_vendors.hpp"

#include <algorithm>
#include <array>

namespace hub {

namespace {

// Copies of the rows: each is constant-initialized in its own file, so before this table is built.
const std::array<RouterVendor, 3> vendors{{starlink_vendor, peplink_vendor, cradlepoint_vendor}};

}  // namespace

std::span<const RouterVendor> router_vendors() {
  return vendors;
}

const RouterVendor* find_router_vendor(std::string_view vendor) {
  const auto it = std::find_if(vendors.begin(), vendors.end(), [&](const auto& row) { return row.vendor == vendor; });
  return it == vendors.end() ? nullptr : &*it;
}

bool is_known_vendor(std::string_view vendor) {
  return find_router_vendor(vendor) != nullptr;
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
