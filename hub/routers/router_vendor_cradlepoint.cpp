#include "hub/routers/router_vendors.hpp"

// Cradlepoint: REST over HTTP (HTTPS on port 443), signed in as "admin" by default; it can do
// every router action.

namespace hub {

namespace {

constexpr std::string_view cradlepoint_caps[] = {"modem", "wan", "gps", "gpsSwitch", "apn", "reboot", "read", "signin"};

RouterClient build_cradlepoint(const LanHttpClient& http, const RouterClientArgs& args) {
  return cradlepoint_client(http, args);
}

}  // namespace

constinit const RouterVendor cradlepoint_vendor{"cradlepoint",
                                                "Cradlepoint",
                                                443,
                                                "admin",
                                                cradlepoint_caps,
                                                {},
                                                RestScheme::http_unless_443,
                                                router_client_kind<CradlepointClient>(),
                                                build_cradlepoint};

}  // namespace hub
