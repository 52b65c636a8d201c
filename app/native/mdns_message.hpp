#pragma once

// The mDNS messages a DNS-SD browse reads and sends: the records of a response (names with
// their compression pointers, PTR, SRV, A and AAAA records) and the one-shot queries. Nothing here
// touches a socket, so any datagram a LAN device sends can be read through it alone.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace app::native {

namespace mdns_type {
inline constexpr std::uint16_t a = 1, ptr = 12, aaaa = 28, srv = 33;
}

// The largest mDNS message.
inline constexpr std::size_t mdns_message_cap = 9000;

// The records of one mDNS message that a browse uses.
struct MdnsRecords {
  struct Ptr {
    std::string name, target;
  };
  struct Srv {
    std::string name, target;
    std::uint16_t port;
  };
  struct Address {
    std::string name;
    boost::asio::ip::address address;
  };
  std::vector<Ptr> pointers;
  std::vector<Srv> services;
  std::vector<Address> addresses;
};

// The message's records, or none for a message that is not a well-formed DNS response.
std::optional<MdnsRecords> parse_mdns_message(std::string_view message);

// A query for `name` of each of the record types (12 PTR, 33 SRV, 1 A, 28 AAAA).
std::string mdns_query(std::string_view name, std::initializer_list<std::uint16_t> types);

}  // namespace app::native
