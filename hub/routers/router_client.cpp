/*
 * Builds router clients and carries their REST requests. A record or vendor name leads through the
 * vendor table to a client, whose endpoint holds a base URL made from a checked host.
 * `router_exchange` then sends one request: it refuses an unusable host, attaches the expected
 * certificate key on HTTPS, and after an answer hands the key seen back to the trust. That key
 * lives in a slot shared by the copies of a `RouterTrust`, so a mutex guards its reads and later
 * writes.
 */
#include "hub/routers/router_client.hpp"

#include <set>
#include <utility>

#include <fmt/format.h>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "hub/core/hub_log.hpp"
#include "hub/core/text.hpp"
#include "hub/net/ipv4_address.hpp"
#include "hub/routers/router_vendors.hpp"

namespace hub {

namespace urls = boost::urls;

namespace {

// Letters, digits, '-', '_' and '.', and not a dotted number that only looks like an address
// (name resolution would read "10.1" as 10.0.0.1).
bool is_plain_dns_name(std::string_view host) {
  // 253 characters is the longest a DNS name can be in text form.
  if (host.empty() || host.size() > 253) return false;
  // Stays true while only digits and dots are met, so "10.1" is refused and "10.1a" passes.
  bool numeric = true;
  for (const char c : host) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_' && c != '.') return false;
    if (!digit && c != '.') numeric = false;
  }
  return !numeric;
}

// Sets the URL's host from the text when it is an address or a plain name; false otherwise.
bool set_host(urls::url& url, std::string_view host) {
  // Tried before the name check, which would refuse a proper IPv4 address as a dotted number.
  if (const auto v4 = parse_ipv4(host)) {
    url.set_host_ipv4(urls::ipv4_address(*v4));
    return true;
  }
  // IPv6 is taken only in brackets, and the size test makes sure something stands between them.
  // The parser gets the text without the brackets.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const auto v6 = urls::parse_ipv6_address(host.substr(1, host.size() - 2));
    if (!v6) return false;
    url.set_host_ipv6(*v6);
    return true;
  }
  if (!is_plain_dns_name(host)) return false;
  url.set_host_name(host);
  return true;
}

void log_certificate_refusal(const RouterTrust& trust, const std::string& presented) {
  // Once per router and presented key: a poll every few seconds would otherwise repeat it.
  static std::mutex mutex;
  static std::set<std::string> logged;
  {
    const std::lock_guard lock(mutex);
    // `second` is false when this pair was logged before. A different key from the same router
    // makes a new pair and is logged again.
    if (!logged.insert(trust.label() + '\n' + presented).second) return;
  }
  log_line(fmt::format(
      "routers: {} - the router's certificate has changed; nothing was sent to it - enter its password again to "
      "trust the new one",
      trust.label()));
}

}  // namespace

std::expected<LanHttpClient, std::string> make_router_http_client(std::chrono::milliseconds timeout) {
  LanHttpOptions options;
  options.timeout = timeout;
  options.max_answer_bytes = router_answer_limit;
  return make_lan_http_client(options);
}

RouterTrust::RouterTrust() : slot_(std::make_shared<Slot>()) {}

RouterTrust::RouterTrust(std::optional<std::string> pinned, std::string label)
    : slot_(std::make_shared<Slot>()), label_(std::move(label)) {
  // Needs no lock: no other copy shares the new slot yet.
  slot_->pinned = std::move(pinned);
}

std::optional<std::string> RouterTrust::expected_key() const {
  const std::lock_guard lock(slot_->mutex);
  return slot_->pinned ? slot_->pinned : slot_->learned;
}

std::optional<std::string> RouterTrust::learned_key() const {
  const std::lock_guard lock(slot_->mutex);
  // With a pinned key there is nothing new for the caller to store, so the answer is none.
  return slot_->pinned ? std::nullopt : slot_->learned;
}

void RouterTrust::saw(const std::optional<std::string>& key) const {
  const std::lock_guard lock(slot_->mutex);
  // Only the first key is kept; later ones never replace it, and a pinned key stops learning
  // altogether.
  if (!slot_->pinned && !slot_->learned && key) slot_->learned = key;
}

RouterEndpoint router_endpoint(std::string_view host, std::uint16_t port, RestScheme scheme) {
  // Must come before the choice of scheme: as 443, a port of 0 gives HTTPS under both rules.
  if (port == 0) port = 443;
  RouterEndpoint endpoint;
  endpoint.port = port;
  // The two rules differ on other ports: 8443 is HTTPS for `https_unless_80` and plain HTTP for
  // `http_unless_443`.
  endpoint.tls = scheme == RestScheme::https_unless_80 ? port != 80 : port == 443;
  urls::url url;
  url.set_scheme(endpoint.tls ? "https" : "http");
  const auto trimmed = trim_unicode(host);
  endpoint.usable = set_host(url, trimmed);
  if (!endpoint.usable) {
    endpoint.base_url = fmt::format("{}://", url.scheme());
    return endpoint;
  }
  // Both rules give HTTP on 80 and HTTPS on 443, so these two are the scheme's default ports and
  // can be left out.
  if (port != 80 && port != 443) url.set_port_number(port);
  endpoint.host = url.encoded_host();
  endpoint.base_url = url.buffer();
  return endpoint;
}

std::string router_url(const RouterEndpoint& endpoint, std::string_view path) {
  auto parsed = urls::parse_uri(endpoint.base_url);
  if (!parsed) return endpoint.base_url;
  urls::url url(*parsed);
  url.set_path(path);
  return url.buffer();
}

std::string router_user_name(std::string_view username) {
  const auto trimmed = trim_unicode(username);
  return trimmed.empty() ? "admin" : std::string(trimmed);
}

std::expected<RouterClient, std::string> router_client_for_vendor(const LanHttpClient& http, std::string_view vendor,
                                                                  const RouterClientArgs& args) {
  const auto* row = find_router_vendor(vendor);
  if (row == nullptr) return std::unexpected(fmt::format("this hub cannot manage a '{}' router yet", vendor));
  return row->build(http, args);
}

std::expected<RouterClient, std::string> router_client_for_record(const LanHttpClient& http, const RouterConfig& router,
                                                                  std::optional<std::string> pinned_spki) {
  RouterTrust trust(std::move(pinned_spki), fmt::format("{} '{}'", trim_unicode(router.host), router.name));
  return router_client_for_vendor(http, router.vendor,
                                  {router.host, router.port, router.username, router.password, std::move(trust)});
}

const RouterTrust* router_client_trust(const RouterClient& client) {
  return std::visit(
      [](const auto& kind) -> const RouterTrust* {
        // Decided at compile time by whether the kind has a member called `trust`, so a new kind
        // with one is covered without a change here. The pointer leads into `client` and is valid
        // only while that object lives and keeps the same kind.
        if constexpr (requires { kind.trust; }) {
          return &kind.trust;
        } else {
          return nullptr;
        }
      },
      client);
}

const RouterEndpoint* router_client_endpoint(const RouterClient& client) {
  return std::visit(
      [](const auto& kind) -> const RouterEndpoint* {
        // The same member test as for the trust, with the same limit on how long the pointer is
        // valid.
        if constexpr (requires { kind.endpoint; }) {
          return &kind.endpoint;
        } else {
          return nullptr;
        }
      },
      client);
}

boost::asio::awaitable<std::expected<LanHttpResponse, std::string>> router_exchange(const LanHttpClient& http,
                                                                                    const RouterEndpoint& endpoint,
                                                                                    const RouterTrust& trust,
                                                                                    LanHttpRequest request) {
  // The client, endpoint and trust are held by reference across the wait below, so the caller must
  // keep them alive until this coroutine has finished.
  if (!endpoint.usable) {
    co_return std::unexpected(router_request_error({LanHttpFailure::unreachable, "the host is not usable", {}}));
  }
  // Read afresh for each request, so a key learned from an earlier answer binds the next one, also
  // through another copy of the trust.
  if (endpoint.tls) request.pinned_spki = trust.expected_key();
  auto answer = co_await http.send(std::move(request));
  if (!answer) {
    if (answer.error().kind == LanHttpFailure::certificate_changed) {
      log_certificate_refusal(trust, answer.error().peer_spki);
    }
    co_return std::unexpected(router_request_error(answer.error()));
  }
  // Reached only when an answer came back; a failed exchange teaches no key.
  if (endpoint.tls) trust.saw(answer->peer_spki);
  co_return std::move(*answer);
}

}  // namespace hub
