#pragma once

// The client of one managed router: one variant per kind of device, built from the router's
// address and credentials for one poll or one command, then dropped. The variant, not the vendor
// text, decides which reads are made and which actions are refused: each kind has its vendor's
// row of operations (router_vendors.hpp).
//
// The REST clients (Peplink, Cradlepoint) share the one LAN HTTP client they are given and build
// every URL from parts; a host that is not an IPv4 literal, a bracketed IPv6 literal or a plain
// DNS name never reaches the network. Their HTTPS requests go through the router's certificate
// trust: a pinned key is checked before anything is sent, and the first key seen is remembered
// so that the caller can pin it after a sign-in the member asked for.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "hub/core/async_sync.hpp"
#include "hub/core/config_records.hpp"
#include "hub/net/lan_http.hpp"
#include "hub/routers/dish_client.hpp"  // DishClient, starlink_client

namespace hub {

// The refusal of a sign-in, and of any request answered 401 or 403.
inline constexpr std::string_view router_sign_in_refused =
    "the router refused the sign-in — check the admin username and password";

// Answers of routers are read whole up to this size; a larger one fails the request.
inline constexpr std::size_t router_answer_limit = 8 * 1024 * 1024;
inline constexpr std::chrono::seconds router_poll_http_timeout{30};
inline constexpr std::chrono::seconds router_command_http_timeout{15};

// A LAN HTTP client with the routers' answer limit and the given whole-request time-out.
std::expected<LanHttpClient, std::string> make_router_http_client(std::chrono::milliseconds timeout);

// How a REST client trusts the router's certificate. Copies share one slot, so the key the first
// answer showed is seen by every copy of the client.
class RouterTrust {
 public:
  // No key known yet: the first HTTPS answer's key is taken and later requests must match it.
  RouterTrust();
  // `pinned`: the key every HTTPS answer must show (none: take the first one seen).
  // `label`: "<host> '<name>'" for the log.
  RouterTrust(std::optional<std::string> pinned, std::string label);

  // The key requests must show: the pinned one, or the one the first answer showed.
  std::optional<std::string> expected_key() const;
  // The key taken from the first answer when none was pinned.
  std::optional<std::string> learned_key() const;
  const std::string& label() const { return label_; }

  void saw(const std::optional<std::string>& key) const;

 private:
  struct Slot {
    std::mutex mutex;
    std::optional<std::string> pinned;
    std::optional<std::string> learned;
  };
  std::shared_ptr<Slot> slot_;
  std::string label_;
};

// Where a REST client sends its requests. `base_url` is scheme, "://", host and, when shown, ":"
// and the port; `usable` is false when the host is not one the hub connects to.
struct RouterEndpoint {
  std::string base_url;
  bool usable = false;
  bool tls = false;
  std::string host;  // as written in the URL (IPv6 in brackets)
  std::uint16_t port = 0;
};

// Peplink picks "https" except on port 80, Cradlepoint "http" except on port 443. The host is
// trimmed first; port 0 stands for 443.
enum class RestScheme { https_unless_80, http_unless_443 };
RouterEndpoint router_endpoint(std::string_view host, std::uint16_t port, RestScheme scheme);

// The URL of `path` ("/api/…") on the endpoint, built from parts: the path is encoded where a
// path must be, so it can never add a query or another authority.
std::string router_url(const RouterEndpoint& endpoint, std::string_view path);

// The trimmed user name, or "admin" when nothing is left.
std::string router_user_name(std::string_view username);

struct PeplinkClient {
  RouterEndpoint endpoint;
  std::string username;
  std::string password;
  LanHttpClient http;
  RouterTrust trust;
  // The session cookie: none before the first sign-in, then the latest sign-in's cookie text
  // (empty when the router set none).
  std::shared_ptr<AsyncMutexed<std::optional<std::string>>> session;
};

struct CradlepointClient {
  RouterEndpoint endpoint;
  std::string username;
  std::string password;
  LanHttpClient http;
  RouterTrust trust;
};

using RouterClient = std::variant<PeplinkClient, CradlepointClient, DishClient>;

// What every client build is given; `trust` matters only to the REST clients.
struct RouterClientArgs {
  std::string_view host;
  std::uint16_t port = 0;  // 0: the vendor's default
  std::string_view username;
  std::string_view password;
  RouterTrust trust;
};

PeplinkClient peplink_client(const LanHttpClient& http, const RouterClientArgs& args);
CradlepointClient cradlepoint_client(const LanHttpClient& http, const RouterClientArgs& args);

// By the vendor table; an unknown vendor gives "this hub cannot manage a '{}' router yet".
std::expected<RouterClient, std::string> router_client_for_vendor(const LanHttpClient& http, std::string_view vendor,
                                                                  const RouterClientArgs& args);
// `pinned_spki`: the key the router's certificate must show; none to take the first one seen.
std::expected<RouterClient, std::string> router_client_for_record(
    const LanHttpClient& http, const RouterConfig& router, std::optional<std::string> pinned_spki = std::nullopt);

// The REST clients' trust and endpoint; none for the dish.
const RouterTrust* router_client_trust(const RouterClient& client);
const RouterEndpoint* router_client_endpoint(const RouterClient& client);

// One request of a REST client: the endpoint's usability and the certificate trust applied,
// failures before any answer turned into the member's sentence. A changed certificate is logged
// once per router and presented key.
boost::asio::awaitable<std::expected<LanHttpResponse, std::string>> router_exchange(const LanHttpClient& http,
                                                                                    const RouterEndpoint& endpoint,
                                                                                    const RouterTrust& trust,
                                                                                    LanHttpRequest request);

}  // namespace hub
