#include "hub/routers/router_vendors.hpp"

// The dish: gRPC on its own port, no user name, no sign-in.

namespace hub {

namespace {

constexpr std::string_view starlink_caps[] = {"dish", "wan", "gps", "reboot"};

// The phrases keep their closing semicolons: the refusal sentence reads on after them.
constexpr RefusedAction starlink_refused[] = {
    {"apn", "an APN — a dish has none;"},
    {"read", "the read diagnostic"},
    {"password", "a sign-in — a dish answers its LAN with no password;"},
};

RouterClient build_starlink(const LanHttpClient&, const RouterClientArgs& args) {
  return starlink_client(args.host, args.port);
}

}  // namespace

constinit const RouterVendor starlink_vendor{
    "starlink",    "Starlink",       9200,         "",
    starlink_caps, starlink_refused, std::nullopt, router_client_kind<DishClient>(),
    build_starlink};

}  // namespace hub
