/*
 * Browses the LAN for one service type over multicast DNS and hands out services as their
 * addresses become known. browse sets the type and sends the first queries; next_resolved then
 * receives messages and repeats queries while it is awaited, so between its calls nothing is read.
 * Each parsed message goes through take, which fills instances_ and hosts_, both keyed by
 * lower-case name, and queues results in resolved_. shutdown is final, since browse refuses a
 * closed socket.
 */
#include "app/native/mdns_browser.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>

#include <boost/asio/ip/multicast.hpp>

#include "app/native/timed_io.hpp"

namespace app::native {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t type_a = mdns_type::a, type_ptr = mdns_type::ptr, type_aaaa = mdns_type::aaaa,
                        type_srv = mdns_type::srv;
// What one browse keeps of what devices announce: at most 256 services, 256 host names and 16
// addresses per host; a message is read up to the largest mDNS message.
constexpr std::size_t instance_cap = 256;
constexpr std::size_t host_cap = 256;
constexpr std::size_t address_cap = 16;
constexpr std::size_t message_cap = mdns_message_cap;
constexpr auto longest_query_gap = std::chrono::seconds(8);

// DNS names match without regard to ASCII case: lowered forms serve as keys, while the names as
// announced are kept for queries and results.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

// The IPv4 addresses of the interfaces that are up and take multicast.
std::vector<asio::ip::address_v4> multicast_interfaces() {
  std::vector<asio::ip::address_v4> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (auto* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_MULTICAST)) continue;
    const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    out.emplace_back(ntohl(sin->sin_addr.s_addr));
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace

std::expected<std::unique_ptr<MdnsBrowser>, std::string> MdnsBrowser::start(asio::any_io_executor executor) {
  udp::socket socket(executor);
  boost::system::error_code ec;
  socket.open(udp::v4(), ec);
  // Port 0 takes any free port, so queries do not come from 5353 and responders answer this socket
  // directly.
  if (!ec) socket.bind(udp::endpoint(udp::v4(), 0), ec);
  // Lets a responder on this same computer hear the queries.
  if (!ec) socket.set_option(asio::ip::multicast::enable_loopback(true), ec);
  if (!ec) socket.set_option(asio::ip::multicast::hops(255), ec);
  if (ec) return std::unexpected(ec.message());
  return std::unique_ptr<MdnsBrowser>(new MdnsBrowser(std::move(socket)));
}

std::expected<void, std::string> MdnsBrowser::browse(std::string service_type) {
  if (!socket_.is_open()) return std::unexpected(std::string("the browser has been shut down"));
  if (service_type.size() < 2 || !service_type.ends_with(".local.") || service_type.size() > 255) {
    return std::unexpected("not a DNS-SD service type in the local domain: " + service_type);
  }
  service_type_ = std::move(service_type);
  browsing_ = true;
  send_queries();
  return {};
}

void MdnsBrowser::send_queries() {
  std::vector<std::string> messages{mdns_query(service_type_, {type_ptr})};
  // Ask again for what the answers so far left out.
  for (const auto& [key, instance] : instances_) {
    // A service goes through two stages: without a host its SRV record is asked for, with a host
    // but no address the A and AAAA records.
    if (!instance.host) {
      messages.push_back(mdns_query(instance.full_name, {type_srv}));
    } else if (auto it = hosts_.find(lower(*instance.host)); it == hosts_.end() || it->second.empty()) {
      messages.push_back(mdns_query(*instance.host, {type_a, type_aaaa}));
    }
  }
  const udp::endpoint group(asio::ip::make_address_v4("224.0.0.251"), 5353);
  auto interfaces = multicast_interfaces();
  boost::system::error_code ec;
  for (const auto& message : messages) {
    if (interfaces.empty()) socket_.send_to(asio::buffer(message), group, 0, ec);  // by the routing table
    for (const auto& address : interfaces) {
      // Multicast leaves by one interface at a time, so the socket is pointed at each in turn:
      // three messages and two interfaces make six sends.
      socket_.set_option(asio::ip::multicast::outbound_interface(address), ec);
      // A network that refuses the query is one the browse does not reach; the others go on.
      socket_.send_to(asio::buffer(message), group, 0, ec);
    }
  }
  next_query_ = Clock::now() + query_gap_;
  // A gap of 3 s would become 6 s, then 8 s, and stay there.
  query_gap_ = std::min<Clock::duration>(query_gap_ * 2, longest_query_gap);
}

// The order matters: pointers create the instances that services fill in, and services name the
// hosts that addresses are kept for, so one message holding all three can resolve a service at
// once.
void MdnsBrowser::take(const MdnsRecords& records) {
  const std::string type_key = lower(service_type_);
  for (const auto& p : records.pointers) {
    if (lower(p.name) != type_key || instances_.size() >= instance_cap) continue;
    instances_.try_emplace(lower(p.target), Instance{p.target, std::nullopt, 0, 0});
  }
  for (const auto& s : records.services) {
    auto it = instances_.find(lower(s.name));
    // Services that no pointer named are ignored, and the first host and port stay.
    if (it == instances_.end() || it->second.host) continue;
    it->second.host = s.target;
    it->second.port = s.port;
  }
  for (const auto& a : records.addresses) {
    const auto name = lower(a.name);
    auto it = hosts_.find(name);
    if (it == hosts_.end()) {
      // Past the cap only the hosts of services found are kept: names nobody asked for cannot
      // crowd them out.
      if (hosts_.size() >= host_cap && !names_a_host(name)) continue;
      it = hosts_.emplace(name, std::vector<asio::ip::address>{}).first;
    }
    auto& list = it->second;
    // Duplicates are dropped because the list's length tells below whether something new arrived.
    if (list.size() < address_cap && std::find(list.begin(), list.end(), a.address) == list.end()) {
      list.push_back(a.address);
    }
  }
  // All instances are looked at, as several may share a host and an address may come before the
  // service that names it.
  for (auto& [key, instance] : instances_) {
    if (!instance.host) continue;
    const auto found = hosts_.find(lower(*instance.host));
    if (found == hosts_.end()) continue;
    const auto& list = found->second;
    // Resolved once the first address is known, and again whenever more arrive.
    if (list.size() > instance.reported_addresses) {
      // Each event carries the whole list: one address, then two more in a later message, give an
      // event with one and an event with three.
      instance.reported_addresses = list.size();
      resolved_.push_back({instance.full_name, *instance.host, instance.port, list});
    }
  }
}

bool MdnsBrowser::names_a_host(const std::string& lower_name) const {
  return std::ranges::any_of(
      instances_, [&](const auto& entry) { return entry.second.host && lower(*entry.second.host) == lower_name; });
}

std::size_t MdnsBrowser::host_count() const {
  return hosts_.size();
}

void MdnsBrowser::take_message(std::string_view message) {
  if (auto records = parse_mdns_message(message)) take(*records);
}

asio::awaitable<std::optional<MdnsResolved>> MdnsBrowser::next_resolved(Clock::duration wait) {
  const auto until = Clock::now() + wait;
  std::array<char, message_cap> buffer;
  udp::endpoint sender;
  while (resolved_.empty() && socket_.is_open() && browsing_) {
    const auto now = Clock::now();
    if (now >= until) break;
    if (now >= next_query_) send_queries();
    // Waits no longer than to the next query: with 5 s left and a query due in 2 s, it receives
    // for up to 2 s, then sends and goes on.
    const auto slice = std::min(until, next_query_) - now;
    auto [ec, n] = co_await receive_within(socket_, asio::buffer(buffer), sender, slice);
    if (ec == asio::error::timed_out) continue;
    if (ec) break;
    // Only answers from port 5353 are a responder's.
    if (sender.port() != 5353) continue;
    take_message(std::string_view(buffer.data(), n));
  }
  // None means the time ran out, the socket failed or was closed, or no browse is under way.
  // Results already queued still come out, even after shutdown.
  if (resolved_.empty()) co_return std::nullopt;
  auto event = std::move(resolved_.front());
  resolved_.pop_front();
  co_return event;
}

void MdnsBrowser::shutdown() {
  browsing_ = false;
  boost::system::error_code ec;
  socket_.close(ec);
}

}  // namespace app::native
