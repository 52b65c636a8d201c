#include "hub/routers/router_vendors.hpp"

// Peplink: REST over HTTPS (HTTP on port 80), signed in as "admin" by default.

namespace hub {

namespace {

constexpr std::string_view peplink_caps[] = {"modem", "wan", "gps", "signin"};

constexpr RefusedAction peplink_refused[] = {
    {"apn", "reading or setting the APN"},
    {"read", "the read diagnostic"},
    {"reboot", "rebooting"},
};

RouterClient build_peplink(const LanHttpClient& http, const RouterClientArgs& args) {
  return peplink_client(http, args);
}

}  // namespace

constinit const RouterVendor peplink_vendor{"peplink",
                                            "Peplink",
                                            443,
                                            "admin",
                                            peplink_caps,
                                            peplink_refused,
                                            RestScheme::https_unless_80,
                                            router_client_kind<PeplinkClient>(),
                                            build_peplink};

}  // namespace hub
