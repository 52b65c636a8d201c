// Fuzz target: any datagram a LAN device can answer the desktop app's mDNS browse with (the
// Shelly and gateway discovery), read as the browser reads it: names through their compression
// pointers, PTR, SRV, A and AAAA records; then the queries the browser sends for what the answer
// names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/native/mdns_message.hpp"

namespace {

namespace native = app::native;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// A name as the reader gives it: labels joined by dots and ended by one, at most 255 bytes.
void check_name(const std::string& name) {
  require(!name.empty() && name.back() == '.' && name.size() <= 255);
}

// The query the browser sends for a name it read: a header and one question per type, each no
// longer than the name's labels.
void check_query(const std::string& name, std::initializer_list<std::uint16_t> types) {
  const std::string query = native::mdns_query(name, types);
  require(query.size() <= 12 + types.size() * (name.size() + 2 + 4));
  require(!native::parse_mdns_message(query));  // a query is not a response
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > native::mdns_message_cap) return 0;  // the browser reads no more of a datagram
  const auto records = native::parse_mdns_message(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!records) return 0;
  for (const auto& p : records->pointers) {
    check_name(p.name);
    check_name(p.target);
    check_query(p.target, {native::mdns_type::srv});
  }
  for (const auto& s : records->services) {
    check_name(s.name);
    check_name(s.target);
    check_query(s.target, {native::mdns_type::a, native::mdns_type::aaaa});
  }
  for (const auto& a : records->addresses) {
    check_name(a.name);
    // What the page is given for it.
    require(!a.address.to_string().empty());
  }
  return 0;
}
