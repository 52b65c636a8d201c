/*
 * Floods a browser with address records for hosts that no service names, then announces one
 * service and checks that its host is still kept and resolved. The helpers build DNS responses
 * byte by byte, and the test hands them to take_message in place of socket traffic, so it needs no
 * responder on the network.
 */
#include "app/native/mdns_browser.hpp"

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "testing/test_waits.hpp"

namespace app::native {
namespace {

// A DNS response with the given records, each as (name, type, data).
struct Record {
  std::string name;
  std::uint16_t type;
  std::string data;
};

// Puts a length byte before each label and a zero byte at the end, without compression:
// "gw1.local." becomes 3 "gw1" 5 "local" 0. The trailing dot leaves an empty rest, which ends the
// loop.
std::string encoded_name(std::string_view name) {
  std::string out;
  while (!name.empty() && name != ".") {
    const auto dot = name.find('.');
    const auto label = name.substr(0, dot);
    out += static_cast<char>(label.size());
    out += label;
    name = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  }
  return out + '\0';
}

// The header is six 16-bit fields: id, flags and four counts. Every record is counted as an
// answer, so the other three counts stay 0.
std::string response(const std::vector<Record>& records) {
  std::string out;
  const auto put16 = [&](unsigned v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
  };
  put16(0);
  put16(0x8400);  // an authoritative response
  put16(0);
  put16(static_cast<unsigned>(records.size()));
  put16(0);
  put16(0);
  for (const auto& r : records) {
    out += encoded_name(r.name);
    put16(r.type);
    // Class IN, then the 32-bit time to live as two halves: 0 and 120 seconds.
    put16(1);
    put16(0);
    put16(120);
    put16(static_cast<unsigned>(r.data.size()));
    out += r.data;
  }
  return out;
}

// Gives 10.77.0.`last`. The explicit length 3 matters because the literal holds a zero byte, at
// which a plain C string would end.
Record a_record(std::string name, std::uint8_t last) {
  return {std::move(name), 1, std::string("\x0a\x4d\x00", 3) + static_cast<char>(last)};
}

TEST(MdnsBrowserCaps, AFloodOfHostNamesIsCappedAndAFoundServicesHostStillResolves) {
  boost::asio::io_context io;
  auto browser = MdnsBrowser::start(io.get_executor());
  ASSERT_TRUE(browser) << browser.error();
  ASSERT_TRUE((*browser)->browse("_http._tcp.local."));
  // Two thousand names that no service names, in messages as large as mDNS allows.
  for (int m = 0; m < 20; ++m) {
    std::vector<Record> flood;
    for (int i = 0; i < 100; ++i) flood.push_back(a_record(fmt::format("junk-{}-{}.local.", m, i), 9));
    (*browser)->take_message(response(flood));
  }
  EXPECT_EQ((*browser)->host_count(), 256u);

  // A gateway announced after the flood is still resolved with its address.
  std::string srv("\0\0\0\0\0\x50", 6);
  // The target name follows six bytes of priority 0, weight 0 and port 0x0050, which is 80.
  srv += encoded_name("gw1.local.");
  (*browser)->take_message(response({{"_http._tcp.local.", 12, encoded_name("Garden GW-1._http._tcp.local.")},
                                     {"Garden GW-1._http._tcp.local.", 33, srv},
                                     a_record("gw1.local.", 5)}));
  EXPECT_EQ((*browser)->host_count(), 257u) << "a found service's host is kept past the cap";
  // No waiting is needed: the one message brought the PTR, the SRV and the address together.
  const auto resolved = testing_support::run_to_end((*browser)->next_resolved(std::chrono::milliseconds(0)));
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->full_name, "Garden GW-1._http._tcp.local.");
  EXPECT_EQ(resolved->host, "gw1.local.");
  // An ASSERT, because the next line reads element 0.
  ASSERT_EQ(resolved->addresses.size(), 1u);
  EXPECT_EQ(resolved->addresses[0].to_string(), "10.77.0.5");
  (*browser)->shutdown();
}

}  // namespace
}  // namespace app::native
