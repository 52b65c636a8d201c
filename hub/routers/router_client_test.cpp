/*
 * Checks how a vendor name and typed-in address, port and sign-in become a router client, and what
 * that client then allows. Most tests go through build, which throws the refusal text when no
 * client is made, then look at the client's endpoint, its own fields or the texts about refused
 * actions. The vendor table is checked on its own and against the clients, so the two have to
 * agree. The tests themselves ask no router anything.
 */
#include "hub/routers/router_client.hpp"

#include <gtest/gtest.h>

#include "hub/routers/router_vendors.hpp"

namespace hub {
namespace {

LanHttpClient http() {
  return *make_router_http_client(std::chrono::seconds(15));
}

RouterClient build(std::string_view vendor, std::string_view host, std::uint16_t port, std::string_view user = "",
                   std::string_view password = "") {
  auto client = router_client_for_vendor(http(), vendor, {host, port, user, password, {}});
  // A throw, because gtest's ASSERT macros only work in functions that return void. The exception
  // fails the running test and shows the refusal.
  if (!client) throw std::runtime_error(client.error());
  return *client;
}

// Only for clients that have an endpoint: the pointer is null for a starlink client, as
// DishDefaults shows, and it is not checked here.
const RouterEndpoint& endpoint_of(const RouterClient& client) {
  return *router_client_endpoint(client);
}

TEST(RouterClient, UnknownVendorsAreRefusedAsSpelled) {
  // Near misses of real names: a capital, a space before, a space after. Vendor names are matched
  // exactly, neither trimmed nor folded to lower case.
  for (const std::string_view vendor : {"Peplink", " peplink", "starlink ", "glinet", ""}) {
    const auto client = router_client_for_vendor(http(), vendor, {"10.0.0.1", 0, "", "", {}});
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error(), "this hub cannot manage a '" + std::string(vendor) + "' router yet");
    EXPECT_TRUE(router_capabilities(vendor).empty());
    EXPECT_FALSE(is_known_vendor(vendor));
  }
}

TEST(RouterClient, BaseAddressFollowsVendorAndPort) {
  // Port 0 means none was given and leads to https. Ports 80 and 443 choose the scheme and are
  // left out of the URL. With 8080 the port is written out and the vendors differ: https for
  // peplink, http for cradlepoint.
  struct Case {
    std::string vendor, host;
    std::uint16_t port;
    std::string base;
  } cases[] = {
      {"peplink", "10.0.0.1", 0, "https://10.0.0.1"},
      {"peplink", "10.0.0.1", 443, "https://10.0.0.1"},
      {"peplink", " router.lan\t", 80, "http://router.lan"},
      {"peplink", "10.0.0.1", 8080, "https://10.0.0.1:8080"},
      {"cradlepoint", "10.0.0.1", 0, "https://10.0.0.1"},
      {"cradlepoint", "10.0.0.1", 80, "http://10.0.0.1"},
      {"cradlepoint", "10.0.0.1", 8080, "http://10.0.0.1:8080"},
      {"cradlepoint", "[fe80::1]", 443, "https://[fe80::1]"},
  };
  for (const auto& c : cases) {
    const auto client = build(c.vendor, c.host, c.port);
    EXPECT_EQ(endpoint_of(client).base_url, c.base) << c.vendor << " " << c.host << ":" << c.port;
    EXPECT_TRUE(endpoint_of(client).usable);
  }
}

// A host is an address or a plain name: nothing typed into it can add a user, a path, a query or
// another port to the URL the password is sent to.
TEST(RouterClient, HostsThatAreNotAddressesOrNamesAreNotUsable) {
  for (const std::string_view host :
       {"", "  ", "evil.example@10.0.0.1", "10.0.0.1/x", "10.0.0.1?a", "10.0.0.1#a", "a\\b", "my router",
        "10.0.0.1:8443", "fe80::1", "[zz::1]", "10.1", "r\xC3\xA9"}) {
    const auto client = build("peplink", host, 0);
    // A bad host does not make build throw. The client exists with a bare scheme as its base, so
    // callers must look at `usable` before they send anything.
    EXPECT_FALSE(endpoint_of(client).usable) << host;
    EXPECT_EQ(endpoint_of(client).base_url, "https://") << host;
  }
}

TEST(RouterClient, PathsAreEncodedIntoThePath) {
  const auto client = build("cradlepoint", "10.0.0.1", 443);
  EXPECT_EQ(router_url(endpoint_of(client), "/api/status/gps"), "https://10.0.0.1/api/status/gps");
  // Left as they are, "?" would start a query and "#" a fragment. Slashes stay, since they
  // separate the parts of the path.
  EXPECT_EQ(router_url(endpoint_of(client), "/api/x?y#z"), "https://10.0.0.1/api/x%3Fy%23z");
}

TEST(RouterClient, UserNameDefaultsAndPasswordIsKept) {
  // A user name of blanks counts as none and gives the default. The password keeps its blanks, as
  // they may belong to it.
  const auto client = build("cradlepoint", "10.0.0.1", 0, "   ", " pw ");
  const auto& c = std::get<CradlepointClient>(client);
  EXPECT_EQ(c.username, "admin");
  EXPECT_EQ(c.password, " pw ");
  EXPECT_EQ(std::get<PeplinkClient>(build("peplink", "h", 0, " ops ")).username, "ops");
}

TEST(RouterClient, DishDefaults) {
  // A blank host and port 0 both mean "use the default", and a sign-in passed for a dish does no
  // harm.
  const auto dish = std::get<DishClient>(build("starlink", " ", 0, "ignored", "ignored"));
  EXPECT_EQ(dish.host, "192.168.100.1");
  EXPECT_EQ(dish.port, 9200);
  // Not the 15 seconds that http() asks for: the dish client has a limit of its own.
  EXPECT_EQ(dish.call_limit, std::chrono::seconds(10));
  const auto own = std::get<DishClient>(build("starlink", " 10.0.0.9 ", 9201));
  EXPECT_EQ(own.host, "10.0.0.9");
  EXPECT_EQ(own.port, 9201);
  EXPECT_EQ(router_client_endpoint(build("starlink", "", 0)), nullptr);
}

TEST(RouterClient, RefusedActions) {
  const auto pep = build("peplink", "h", 0);
  const auto dish = build("starlink", "h", 0);
  const auto cp = build("cradlepoint", "h", 0);
  // No refusal means the action may go ahead. Texts are compared whole, so a change of wording in
  // the vendor code shows up here.
  struct Case {
    const RouterClient* client;
    std::string action;
    std::optional<std::string> refusal;
  } cases[] = {
      {&pep, "reboot",
       "rebooting is not supported on a Peplink through the hub — use the device's own app or admin pages"},
      {&pep, "apn",
       "reading or setting the APN is not supported on a Peplink through the hub — use the device's own "
       "app or admin pages"},
      {&pep, "read",
       "the read diagnostic is not supported on a Peplink through the hub — use the device's own app "
       "or admin pages"},
      {&pep, "password", std::nullopt},
      {&dish, "reboot", std::nullopt},
      {&dish, "apn",
       "an APN — a dish has none; is not supported on a Starlink through the hub — use the device's "
       "own app or admin pages"},
      {&dish, "password",
       "a sign-in — a dish answers its LAN with no password; is not supported on a Starlink "
       "through the hub — use the device's own app or admin pages"},
      {&dish, "REBOOT", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(router_capability_texts(*c.client, c.action), c.refusal) << c.action;
  for (const std::string_view action : {"apn", "read", "reboot", "password", "gps", "probe"}) {
    EXPECT_EQ(router_capability_texts(cp, action), std::nullopt) << action;
  }
}

TEST(RouterClient, VendorTable) {
  for (const auto* vendor : {"peplink", "starlink", "cradlepoint"}) EXPECT_TRUE(is_known_vendor(vendor)) << vendor;
  // Vectors compare element by element, so the order of the capabilities counts too.
  EXPECT_EQ(router_capabilities("starlink"), (std::vector<std::string>{"dish", "wan", "gps", "reboot"}));
  EXPECT_EQ(router_capabilities("peplink"), (std::vector<std::string>{"modem", "wan", "gps", "signin"}));
  EXPECT_EQ(router_capabilities("cradlepoint"),
            (std::vector<std::string>{"modem", "wan", "gps", "gpsSwitch", "apn", "reboot", "read", "signin"}));
  EXPECT_EQ(router_default_port("starlink"), 9200);
  EXPECT_EQ(router_default_port("other"), 443);
  EXPECT_EQ(router_default_user("starlink"), "");
  EXPECT_EQ(router_default_user("peplink"), "admin");
  // Walks the table itself, so a row added later is covered as well: if no client can be built for
  // it, build throws here.
  for (const auto& row : router_vendors()) {
    const auto client = build(row.vendor, "10.0.0.1", 0);
    EXPECT_EQ(router_vendor_of(client).vendor, row.vendor) << "a row's clients find their own row";
  }
}

}  // namespace
}  // namespace hub
