#pragma once

// A browser for DNS-SD services over multicast DNS, of our own: one instance per browse, owned by
// the command that browses. It sends one-shot queries (from an ephemeral port, so it needs no
// port 5353 and lives beside a system responder such as avahi-daemon) to 224.0.0.251 on every
// multicast-capable IPv4 interface, reads the unicast answers, asks again for what an answer left
// out (a service's SRV record, a host's addresses), and reports each service once it knows its
// host and at least one address. Queries go out again at 1, 2, 4 and 8 s.

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>

#include "app/native/mdns_message.hpp"

namespace app::native {

struct MdnsResolved {
  std::string full_name;  // "Instance._type._tcp.local."
  std::string host;       // the SRV target, as announced ("name.local.")
  std::uint16_t port = 0;
  std::vector<boost::asio::ip::address> addresses;  // IPv4 and IPv6, in order of arrival
};

class MdnsBrowser {
 public:
  // The instance with its socket, or the reason it could not be made.
  static std::expected<std::unique_ptr<MdnsBrowser>, std::string> start(boost::asio::any_io_executor executor);

  // Starts browsing one service type ("_http._tcp.local.").
  std::expected<void, std::string> browse(std::string service_type);

  // The next newly resolved service, waiting at most `wait` for one.
  boost::asio::awaitable<std::optional<MdnsResolved>> next_resolved(std::chrono::steady_clock::duration wait);

  // Stops: no query goes out any more and the socket closes.
  void shutdown();

  // Takes in one message as if a responder had sent it (what the socket reads goes here too).
  void take_message(std::string_view message);
  // How many host names the browse holds addresses for: bounded, whatever the LAN announces.
  // A test hook: it shows a test that the bound holds.
  std::size_t host_count() const;

 private:
  explicit MdnsBrowser(boost::asio::ip::udp::socket socket) : socket_(std::move(socket)) {}
  void send_queries();
  void take(const MdnsRecords& records);
  bool names_a_host(const std::string& lower_name) const;

  struct Instance {
    std::string full_name;
    std::optional<std::string> host;
    std::uint16_t port = 0;
    std::size_t reported_addresses = 0;
  };

  boost::asio::ip::udp::socket socket_;
  std::string service_type_;
  std::chrono::steady_clock::time_point next_query_{};
  std::chrono::steady_clock::duration query_gap_ = std::chrono::seconds(1);
  std::map<std::string, Instance> instances_;                           // by lower-case name
  std::map<std::string, std::vector<boost::asio::ip::address>> hosts_;  // by lower-case name
  std::deque<MdnsResolved> resolved_;
  bool browsing_ = false;
};

}  // namespace app::native
