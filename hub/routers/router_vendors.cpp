#include "hub/routers/router_vendors.hpp"

#include <algorithm>
#include <array>
#include <type_traits>
#include <variant>

namespace hub {

namespace {

constexpr std::string_view starlink_caps[] = {"dish", "wan", "gps", "reboot"};
constexpr std::string_view peplink_caps[] = {"modem", "wan", "gps", "signin"};
constexpr std::string_view cradlepoint_caps[] = {"modem", "wan", "gps", "gpsSwitch", "apn", "reboot", "read", "signin"};

// The phrases keep their closing semicolons: the refusal sentence reads on after them.
constexpr RefusedAction peplink_refused[] = {
    {"apn", "reading or setting the APN"},
    {"read", "the read diagnostic"},
    {"reboot", "rebooting"},
};
constexpr RefusedAction starlink_refused[] = {
    {"apn", "an APN — a dish has none;"},
    {"read", "the read diagnostic"},
    {"password", "a sign-in — a dish answers its LAN with no password;"},
};

RouterClient build_peplink(const LanHttpClient& http, const RouterClientArgs& args) {
  return peplink_client(http, args);
}
RouterClient build_cradlepoint(const LanHttpClient& http, const RouterClientArgs& args) {
  return cradlepoint_client(http, args);
}
RouterClient build_starlink(const LanHttpClient&, const RouterClientArgs& args) {
  return starlink_client(args.host, args.port);
}

template <class T, std::size_t I = 0>
constexpr std::size_t kind_of() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, RouterClient>, T>) {
    return I;
  } else {
    return kind_of<T, I + 1>();
  }
}

const std::array<RouterVendor, 3> vendors{{
    {"starlink", "Starlink", 9200, "", starlink_caps, starlink_refused, std::nullopt, kind_of<DishClient>(),
     build_starlink},
    {"peplink", "Peplink", 443, "admin", peplink_caps, peplink_refused, RestScheme::https_unless_80,
     kind_of<PeplinkClient>(), build_peplink},
    {"cradlepoint",
     "Cradlepoint",
     443,
     "admin",
     cradlepoint_caps,
     {},
     RestScheme::http_unless_443,
     kind_of<CradlepointClient>(),
     build_cradlepoint},
}};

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
