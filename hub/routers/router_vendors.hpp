#pragma once

// The managed-router vendors the hub knows, one row each, each row in a file of its own
// (router_vendor_<name>.cpp) beside the client it builds. A row holds every operation the hub
// makes on such a router: the reads all vendors answer, and for each action some vendors cannot
// do, either the vendor's way of doing it or the phrase of its refusal, so that a refusal and
// its action cannot disagree and a row that leaves one out does not build. Adding a vendor means
// adding its client, its row file and the row to the table. Vendor texts are compared exactly
// and case-sensitively.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "hub/core/config_records.hpp"
#include "hub/routers/router_client.hpp"
#include "hub/routers/router_operations.hpp"

namespace hub {

// The phrase that names, in its refusal, an action a vendor cannot do.
struct Refused {
  std::string_view phrase;
};

// An action a vendor may not do: the vendor's way of doing it, or its refusal.
template <class Run>
class VendorAction {
 public:
  constexpr VendorAction(Run run) : run_(run) {}
  constexpr VendorAction(Refused refused) : refused_(refused.phrase) {}

  // The vendor's way, or none when it refuses the action.
  constexpr const Run* run() const { return refused_ ? nullptr : &run_; }
  constexpr std::optional<std::string_view> refused() const { return refused_; }

 private:
  Run run_{};
  std::optional<std::string_view> refused_;
};

template <class T>
using RouterTask = boost::asio::awaitable<T>;
using RouterDone = std::expected<void, std::string>;
using RouterIdentity = std::expected<ModelView, std::string>;

// Reading and setting the cellular rule's APN.
struct ApnAccess {
  RouterTask<std::expected<ApnRule, std::string>> (*read)(const RouterClient& client);
  RouterTask<RouterDone> (*write)(const RouterClient& client, std::size_t rule_index, ApnMode mode,
                                  std::string_view apn);
};

// Every operation of a vendor, each taking a client of the vendor's own kind. The constructor
// takes them all, so a row cannot leave one out.
struct RouterOperations {
  using Identify = RouterTask<RouterIdentity> (*)(const RouterClient& client);
  using ReadWan = RouterTask<std::expected<UplinkReading, std::string>> (*)(const RouterClient& client);
  using ReadLocation = RouterTask<RouterLocation> (*)(const RouterClient& client, bool want_fix);
  using SetGps = RouterTask<RouterDone> (*)(const RouterClient& client, bool on);
  using Reboot = RouterTask<RouterDone> (*)(const RouterClient& client);
  using ReadRaw = RouterTask<std::expected<RawRead, std::string>> (*)(const RouterClient& client,
                                                                      std::string_view path);

  constexpr RouterOperations(Identify identify, ReadWan read_wan, ReadLocation read_location, SetGps set_gps,
                             VendorAction<Reboot> reboot, VendorAction<ReadRaw> read, VendorAction<ApnAccess> apn,
                             VendorAction<Identify> sign_in)
      : identify(identify),
        read_wan(read_wan),
        read_location(read_location),
        set_gps(set_gps),
        reboot(reboot),
        read(read),
        apn(apn),
        sign_in(sign_in) {}

  Identify identify;
  ReadWan read_wan;
  ReadLocation read_location;
  SetGps set_gps;  // a vendor whose switch the hub leaves alone says so by doing nothing here
  VendorAction<Reboot> reboot;
  VendorAction<ReadRaw> read;  // the read diagnostic
  VendorAction<ApnAccess> apn;
  VendorAction<Identify> sign_in;  // new credentials tried; the "password" action
};

// A vendor's operation on its own kind of client, as a row's member. A row is only ever handed
// clients of its own kind (router_vendor_of finds it by the client's kind).
template <class Client, auto operation, class... Args>
auto on_client(const RouterClient& client, Args... args) {
  return operation(std::get<Client>(client), args...);
}

struct RouterVendor {
  std::string_view vendor;        // as stored in a router's `vendor`
  std::string_view display_name;  // in refusals
  std::uint16_t default_port;     // shown for a stored port of 0
  std::string_view default_user;  // shown for an empty user name
  std::span<const std::string_view> capabilities;
  std::optional<RestScheme> rest_scheme;  // REST routers: how the scheme follows the port
  RouterClient (*build)(const LanHttpClient& http, const RouterClientArgs& args);
  RouterOperations operations;
};

// The rows, one per vendor file.
extern const RouterVendor starlink_vendor;
extern const RouterVendor peplink_vendor;
extern const RouterVendor cradlepoint_vendor;

// The row of each kind of client, in its vendor's file: a kind of client without a row does not
// build.
const RouterVendor& vendor_row(const PeplinkClient& client);
const RouterVendor& vendor_row(const CradlepointClient& client);
const RouterVendor& vendor_row(const DishClient& client);

// The row whose clients are of this client's kind.
const RouterVendor& router_vendor_of(const RouterClient& client);

// Every row. A test hook: the tests hold each row to the rules of the table; the hub looks rows up
// by vendor or by client.
std::span<const RouterVendor> router_vendors();

// The refusal of an action the row does not do, with the phrase that names it.
std::string router_refusal_text(const RouterVendor& row, std::string_view phrase);

// The refusal of a command's action (lower-case name) the client's vendor does not do, or none.
std::optional<std::string> router_capability_texts(const RouterClient& client, std::string_view action);

// The row of a vendor text, or none.
const RouterVendor* find_router_vendor(std::string_view vendor);

bool is_known_vendor(std::string_view vendor);

// Whether a router of this vendor is signed in to (an unknown vendor counts as one that is).
bool router_signs_in(std::string_view vendor);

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
