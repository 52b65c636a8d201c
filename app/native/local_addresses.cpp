/*
 * Answers questions about this computer's network from getifaddrs, /proc/net/route and
 * /proc/net/arp. list_adapters and read_routes take fresh snapshots, and the finders join them by
 * interface name, which is why alias labels are cut off. Results follow the order of the adapters,
 * not that of the routes or their metrics. Looking for gateways can also send a datagram and block
 * the calling thread while the neighbour table fills. The commands at the end turn the results
 * into JSON, and only get_local_ip passes a failure on.
 */
#include "app/native/local_addresses.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/if_ether.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace app::native {
namespace {

std::string strategy_reason(int error) {
  return fmt::format("An error occurred executing the underlying strategy error.\n{}", std::strerror(error));
}

// An interface as getifaddrs lists it, its IPv4 addresses gathered under it.
struct Adapter {
  std::string name;
  unsigned flags = 0;
  std::vector<in_addr> ipv4;
};

// An interface's name without the label of an address alias ("eth0:1").
std::string base_name(const char* name) {
  const std::string_view n(name);
  return std::string(n.substr(0, n.find(':')));
}

// getifaddrs gives an entry per address, so one interface can come up several times; entries are
// merged by name in order of first appearance. An interface without IPv4 stays in the list with no
// addresses.
std::expected<std::vector<Adapter>, int> list_adapters() {
  ifaddrs* raw = nullptr;
  if (::getifaddrs(&raw) != 0) return std::unexpected(errno);
  std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(raw, ::freeifaddrs);
  std::vector<Adapter> adapters;
  for (const ifaddrs* a = raw; a != nullptr; a = a->ifa_next) {
    if (a->ifa_name == nullptr) continue;
    const std::string name = base_name(a->ifa_name);
    auto it = std::ranges::find(adapters, name, &Adapter::name);
    if (it == adapters.end()) {
      adapters.push_back({name, a->ifa_flags, {}});
      // push_back may move the elements, so the iterator is taken anew.
      it = adapters.end() - 1;
    }
    if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET) {
      it->ipv4.push_back(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr);
    }
  }
  return adapters;
}

// The whole text must be a hexadecimal number that fits 32 bits: "0x2" gives 2, while "0x", "2g"
// and "100000000" give none.
std::optional<std::uint32_t> hex_number(std::string_view text) {
  if (text.starts_with("0x")) text.remove_prefix(2);
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct Route {
  std::string interface;
  std::uint32_t destination = 0;  // as in_addr's s_addr
  std::uint32_t gateway = 0;
  unsigned flags = 0;
};

// The kernel's IPv4 main route table, in its order.
std::expected<std::vector<Route>, int> read_routes() {
  std::ifstream in("/proc/net/route");
  // A stream need not set errno when it fails to open.
  if (!in) return std::unexpected(errno != 0 ? errno : ENOENT);
  std::vector<Route> routes;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Route r;
    std::string destination, gateway, flags;
    if (!(fields >> r.interface >> destination >> gateway >> flags)) continue;
    const auto d = hex_number(destination), g = hex_number(gateway), f = hex_number(flags);
    if (!d || !g || !f) continue;
    r.destination = *d;
    r.gateway = *g;
    r.flags = *f;
    routes.push_back(std::move(r));
  }
  return routes;
}

// Whether the neighbour table holds a complete, non-zero hardware address for `gateway` on `interface`.
bool neighbour_known(in_addr gateway, const std::string& interface) {
  // If the table cannot be opened, the reads below fail and the answer is no.
  std::ifstream in("/proc/net/arp");
  std::string line;
  std::getline(in, line);  // the header
  const std::string ip = address_text(gateway);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string address, type, flags, hardware, mask, device;
    if (!(fields >> address >> type >> flags >> hardware >> mask >> device)) continue;
    if (address != ip || device != interface) continue;
    const bool complete = (hex_number(flags).value_or(0) & ATF_COM) != 0;
    const bool zero = std::ranges::all_of(hardware, [](char c) { return c == '0' || c == ':'; });
    // Seventeen characters are six two-digit bytes and five colons, as in 02:00:00:00:50:01.
    if (complete && hardware.size() == 17 && !zero) return true;
  }
  return false;
}

// Has the kernel resolve the gateway's hardware address, as an ARP request would: one empty
// datagram from the interface's address to the gateway's discard port, then a look at the
// neighbour table every 100 ms for a second.
bool confirm_gateway(in_addr gateway, in_addr from, const std::string& interface) {
  if (neighbour_known(gateway, interface)) return true;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr = from;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(9);
  peer.sin_addr = gateway;
  // Binding to the adapter's own address sets the datagram's source. When it fails nothing is
  // sent, yet the table is still polled below.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) {
    (void)::sendto(fd, "", 0, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  }
  ::close(fd);
  // Blocks the calling thread, for the full second when the gateway stays silent.
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (neighbour_known(gateway, interface)) return true;
  }
  return false;
}

}  // namespace

bool is_private_ipv4(in_addr address) {
  const std::uint32_t a = ntohl(address.s_addr);
  const unsigned first = a >> 24, second = (a >> 16) & 0xff;
  return first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168);
}

std::string address_text(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

std::expected<std::vector<in_addr>, std::string> list_interface_ipv4s() {
  const auto adapters = list_adapters();
  if (!adapters) return std::unexpected(std::string(std::strerror(adapters.error())));
  std::vector<in_addr> out;
  for (const auto& adapter : *adapters) out.insert(out.end(), adapter.ipv4.begin(), adapter.ipv4.end());
  return out;
}

std::expected<std::string, std::string> find_local_ipv4() {
  const auto routes = read_routes();
  if (!routes) return std::unexpected(strategy_reason(routes.error()));
  std::vector<std::string> with_default;
  for (const auto& r : *routes) {
    // A route straight over an interface counts too; no gateway is asked for.
    if (r.destination == 0) with_default.push_back(r.interface);
  }
  if (with_default.empty()) return std::unexpected(std::string(local_ip_not_found));
  const auto adapters = list_adapters();
  if (!adapters) return std::unexpected(strategy_reason(adapters.error()));
  for (const auto& adapter : *adapters) {
    if (std::ranges::find(with_default, adapter.name) == with_default.end()) continue;
    // An adapter without IPv4 is passed over for the next one that has a default route.
    if (!adapter.ipv4.empty()) return address_text(adapter.ipv4.front());
  }
  return std::unexpected(std::string(local_ip_not_found));
}

std::vector<std::string> find_default_gateways() {
  const auto adapters = list_adapters();
  const auto routes = read_routes();
  if (!adapters || !routes) return {};
  std::vector<std::string> out;
  for (const auto& adapter : *adapters) {
    // IFF_UP alone says the interface is enabled; IFF_RUNNING also needs a working link, so an
    // unplugged adapter is skipped before any wait in confirm_gateway.
    const bool up = (adapter.flags & IFF_UP) != 0 && (adapter.flags & IFF_RUNNING) != 0;
    if (!up || adapter.ipv4.empty()) continue;
    std::vector<in_addr> gateways;
    for (const auto& r : *routes) {
      // Default routes without a gateway, such as one straight over loopback, are left out.
      if (r.interface == adapter.name && r.destination == 0 && (r.flags & RTF_GATEWAY) != 0 && r.gateway != 0) {
        gateways.push_back(in_addr{r.gateway});
      }
    }
    // The adapter's gateways count only when the last of them answers for its hardware address.
    if (gateways.empty() || !confirm_gateway(gateways.back(), adapter.ipv4.front(), adapter.name)) continue;
    for (const auto gateway : gateways) {
      const std::string text = address_text(gateway);
      if (is_private_ipv4(gateway) && std::ranges::find(out, text) == out.end()) out.push_back(text);
    }
  }
  return out;
}

Answer local_ipv4s(const NativeCall&) {
  auto list = nlohmann::ordered_json::array();
  // A failure to list the interfaces gives an empty array, not an error.
  if (const auto addresses = list_interface_ipv4s()) {
    for (const auto a : *addresses) {
      if (is_private_ipv4(a)) list.push_back(address_text(a));
    }
  }
  return list;
}

Answer get_local_ip(const NativeCall&) {
  auto found = find_local_ipv4();
  if (!found) return std::unexpected(fmt::format("Could not determine local IP: {}", found.error()));
  return nlohmann::ordered_json(std::move(*found));
}

// Takes about a second longer for each adapter whose last gateway does not answer.
Answer default_gateways(const NativeCall&) {
  return nlohmann::ordered_json(find_default_gateways());
}

}  // namespace app::native
