#pragma once

// The managed-router vendors the hub knows, one row each, each row in a file of its own
// (router_vendor_<name>.cpp): adding a vendor means adding a client file, its row file and the row
// to the table. Vendor texts are compared exactly and case-sensitively.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "hub/core/config_records.hpp"
#include "hub/routers/router_client.hpp"

namespace hub {

// An action the vendor's client cannot do, and the phrase that names it in the refusal.
struct RefusedAction {
  std::string_view action;
  std::string_view phrase;
};

struct RouterVendor {
  std::string_view vendor;        // as stored in a router's `vendor`
  std::string_view display_name;  // in refusals
  std::uint16_t default_port;     // shown for a stored port of 0
  std::string_view default_user;  // shown for an empty user name
  std::span<const std::string_view> capabilities;
  std::span<const RefusedAction> refused;
  std::optional<RestScheme> rest_scheme;  // REST routers: how the scheme follows the port
  std::size_t client_kind;                // the RouterClient variant the row's clients are
  RouterClient (*build)(const LanHttpClient& http, const RouterClientArgs& args);
};

// The index of the RouterClient alternative T, for a row's `client_kind`.
template <class T, std::size_t I = 0>
constexpr std::size_t router_client_kind() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, RouterClient>, T>) {
    return I;
  } else {
    return router_client_kind<T, I + 1>();
  }
}

// The rows, one per vendor file.
extern const RouterVendor starlink_vendor;
extern const RouterVendor peplink_vendor;
extern const RouterVendor cradlepoint_vendor;

std::span<const RouterVendor> router_vendors();

// The row of a vendor text, or none.
const RouterVendor* find_router_vendor(std::string_view vendor);

bool is_known_vendor(std::string_view vendor);

// The vendor's capability names in order; empty for an unknown vendor.
std::vector<std::string> router_capabilities(std::string_view vendor);

// What a router of this vendor shows for a stored port of 0 and an empty user name; an unknown
// vendor shows those of a REST router (443, "admin").
std::uint16_t router_default_port(std::string_view vendor);
std::string_view router_default_user(std::string_view vendor);

// The name itself when given, also when empty; "Router" when absent.
std::string default_router_name(const std::optional<std::string>& name);

// The record, or an empty one (texts empty, numbers 0, gpsEnabled false, enabled true).
RouterConfig router_config_or_default(const std::optional<RouterConfig>& router);

}  // namespace hub
