#include "hub/net/lan_addresses.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "hub/core/text.hpp"
#include "hub/net/ipv4_address.hpp"

namespace hub {
namespace {

constexpr std::array<const char*, 6> route_targets = {"10.0.0.1",    "172.16.0.1",   "172.31.0.1",
                                                      "192.168.0.1", "192.168.50.1", "192.0.2.1"};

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
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '.') continue;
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
    for (int number = 1; number <= 254; ++number) {
      std::string host = prefix + "." + std::to_string(number);
      if (std::find(addresses.begin(), addresses.end(), host) == addresses.end()) hosts.push_back(std::move(host));
    }
  }
  return hosts;
}

}  // namespace hub
