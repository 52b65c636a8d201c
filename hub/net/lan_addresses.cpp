/*
 * Finds the machine's own IPv4 addresses and derives from them the neighbouring hosts to search.
 * Addresses come either from the routing table, through lan_ipv4_addresses, or from the interface
 * list with prefix lengths, through attached_private_ipv4. The first kind feeds lan_sweep_hosts
 * and lan_ranges24, which assume a /24 network, and the second feeds lan_search_ranges, which uses
 * the real prefix within limits. Only private addresses yield hosts or ranges, and results keep
 * the order of the input.
 */
#include "hub/net/lan_addresses.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>

#include "hub/core/text.hpp"
#include "hub/net/ipv4_address.hpp"

namespace hub {
namespace {

constexpr std::array<const char*, 6> route_targets = {"10.0.0.1",    "172.16.0.1",   "172.31.0.1",
                                                      "192.168.0.1", "192.168.50.1", "192.0.2.1"};

// Asks the kernel which source address it would use to reach target. Without a route, or if
// another step fails, the result is absent; the socket is closed either way.
std::optional<std::string> local_address_toward(const char* target) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  sockaddr_in local{};
  socklen_t length = sizeof local;
  char text[INET_ADDRSTRLEN];
  // Connecting a UDP socket only picks the route and the source address; no datagram is sent.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
      ::inet_pton(AF_INET, target, &to.sin_addr) == 1 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET &&
      ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) != nullptr) {
    result = text;
  }
  ::close(fd);
  return result;
}

}  // namespace

std::vector<std::string> lan_ipv4_addresses() {
  std::vector<std::string> addresses;
  for (const char* target : route_targets) {
    auto address = local_address_toward(target);
    // Several targets often share one route, so the same address comes back more than once; only
    // its first place is kept.
    if (address && std::find(addresses.begin(), addresses.end(), *address) == addresses.end()) {
      addresses.push_back(std::move(*address));
    }
  }
  return addresses;
}

std::optional<std::string> ipv4_prefix24(std::string_view address) {
  const std::string_view text = trim_unicode(address);
  std::array<std::string_view, 4> parts;
  std::size_t count = 0, start = 0;
  // Runs one step past the end so that the last part, which no dot follows, is stored as well.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '.') continue;
    // A fifth part is refused before it could be written past the array.
    if (count == parts.size()) return std::nullopt;
    parts[count++] = text.substr(start, i - start);
    start = i + 1;
  }
  if (count != parts.size()) return std::nullopt;
  for (const auto part : parts) {
    if (part.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 256u);  // saturate: any length of digits
    }
    if (value > 255) return std::nullopt;
  }
  if (parts[0] == "0" || parts[0] == "127") return std::nullopt;
  return std::string(text.substr(0, parts[2].data() + parts[2].size() - text.data()));
}

bool is_private_ipv4(std::string_view address) {
  const auto octets = parse_ipv4(address);
  if (!octets) return false;
  const auto a = (*octets)[0], b = (*octets)[1];
  return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

std::vector<std::string> private_prefixes24(std::span<const std::string> addresses) {
  std::vector<std::string> prefixes;
  for (const auto& address : addresses) {
    if (!is_private_ipv4(address)) continue;
    auto prefix = ipv4_prefix24(address);
    if (prefix && std::find(prefixes.begin(), prefixes.end(), *prefix) == prefixes.end()) {
      prefixes.push_back(std::move(*prefix));
    }
  }
  return prefixes;
}

std::vector<std::string> lan_sweep_hosts(std::span<const std::string> addresses) {
  std::vector<std::string> hosts;
  for (const auto& prefix : private_prefixes24(addresses)) {
    // 0 and 255 are left out as the network and broadcast addresses of a /24.
    for (int number = 1; number <= 254; ++number) {
      std::string host = prefix + "." + std::to_string(number);
      if (std::find(addresses.begin(), addresses.end(), host) == addresses.end()) hosts.push_back(std::move(host));
    }
  }
  return hosts;
}

// Takes the number in host byte order, highest byte first, and so undoes host_number.
std::string ipv4_text(std::uint32_t host) {
  return std::to_string(host >> 24) + "." + std::to_string((host >> 16) & 0xFF) + "." +
         std::to_string((host >> 8) & 0xFF) + "." + std::to_string(host & 0xFF);
}

std::vector<InterfaceAddress> attached_private_ipv4() {
  std::vector<InterfaceAddress> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs can list entries without an address, so the pointers are tested before the family
    // is read.
    if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    const auto* mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
    char text[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
    InterfaceAddress found{text, std::popcount(ntohl(mask->sin_addr.s_addr))};
    if (!is_private_ipv4(found.address)) continue;
    if (std::find(out.begin(), out.end(), found) == out.end()) out.push_back(std::move(found));
  }
  ::freeifaddrs(list);
  return out;
}

namespace {

std::optional<std::uint32_t> host_number(std::string_view address) {
  const auto octets = parse_ipv4(address);
  if (!octets) return std::nullopt;
  return (std::uint32_t{(*octets)[0]} << 24) | (std::uint32_t{(*octets)[1]} << 16) |
         (std::uint32_t{(*octets)[2]} << 8) | std::uint32_t{(*octets)[3]};
}

Ipv4Range block_around(std::uint32_t host, int bits) {
  // Zero bits is handled apart because shifting a 32-bit value by 32 is undefined.
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  const std::uint32_t network = host & mask;
  const std::uint32_t broadcast = network | ~mask;
  return Ipv4Range{network + 1, broadcast - 1, ipv4_text(network) + "/" + std::to_string(bits), bits};
}

// Adds a range only if it shares no host with an earlier one and the total stays within
// lan_search_host_cap. A refused range is dropped whole and leaves the total as it was, so a
// smaller one later may still fit. Earlier ranges win, which makes the order of the input matter.
void add_range(std::vector<Ipv4Range>& ranges, std::size_t& hosts, Ipv4Range range) {
  const auto overlaps = [&range](const Ipv4Range& r) { return range.first <= r.last && r.first <= range.last; };
  if (std::any_of(ranges.begin(), ranges.end(), overlaps)) return;
  // Both ends are included, so a /24 counts 254.
  const std::size_t count = range.last - range.first + 1;
  if (hosts + count > lan_search_host_cap) return;
  hosts += count;
  ranges.push_back(std::move(range));
}

}  // namespace

std::vector<Ipv4Range> lan_search_ranges(std::span<const InterfaceAddress> addresses) {
  std::vector<Ipv4Range> ranges;
  std::size_t hosts = 0;
  for (const auto& entry : addresses) {
    // Prefixes of 31 and 32 bits have no hosts between network and broadcast address.
    if (!is_private_ipv4(entry.address) || entry.prefix_bits > 30 || entry.prefix_bits < 0) continue;
    const auto host = host_number(entry.address);
    if (!host) continue;
    // The larger bit count is the smaller block, so a very wide network is cut down to the part
    // around this machine's own address.
    add_range(ranges, hosts, block_around(*host, std::max(entry.prefix_bits, lan_search_widest_prefix)));
  }
  return ranges;
}

// Does the same for addresses that come without a prefix length, taking 24 bits for each. Two
// addresses in one /24 give one range, as the second overlaps the first.
std::vector<Ipv4Range> lan_ranges24(std::span<const std::string> addresses) {
  std::vector<Ipv4Range> ranges;
  std::size_t hosts = 0;
  for (const auto& address : addresses) {
    if (!is_private_ipv4(address)) continue;
    if (const auto host = host_number(trim_unicode(address))) add_range(ranges, hosts, block_around(*host, 24));
  }
  return ranges;
}

}  // namespace hub
