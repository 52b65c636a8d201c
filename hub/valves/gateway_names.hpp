#pragma once

// The LinkTap gateway's addresses when it is configured by a host name. The system resolver cannot
// be interrupted and may keep silent for as long as its name server does, so no command and no
// device callback waits on it: names are looked up in the background, one lookup at a time for the
// whole hub, and the addresses of the last lookup that answered are kept, the one that last took a
// command first. A close thus still reaches the gateway while its name cannot be looked up, and a
// push from the gateway is recognised by the addresses known, never by a lookup of its own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "hub/core/async_sync.hpp"

namespace hub {

// A lookup older than this is made again (in the background) when the name is next used.
inline constexpr auto gateway_name_fresh_for = std::chrono::seconds(60);
// The longest a command waits for the first lookup of a name nothing is known of yet.
inline constexpr auto gateway_name_first_wait = std::chrono::seconds(5);

class GatewayNames {
 public:
  // How the names are looked up: the system resolver on a thread of its own by default; a test
  // gives its own. `done` may be called on any thread, once.
  using Lookup = std::function<bool(
      std::string name, std::function<void(std::vector<boost::asio::ip::address>, std::string error)> done)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  GatewayNames();
  // With a lookup and a clock of the caller's (a test's); none: the steady clock.
  explicit GatewayNames(Lookup lookup, Clock clock = {});

  // The addresses to try for `name` (not an address literal), the one that last answered first.
  // Starts a lookup when the last one is stale or there is none; waits for it only while nothing
  // is known of the name, and then at most until `deadline`. Empty with the reason when nothing is
  // known.
  boost::asio::awaitable<std::pair<std::vector<boost::asio::ip::address>, std::string>> addresses(
      std::string name, std::chrono::steady_clock::time_point deadline);

  // The address that took a command: tried first from now on.
  void answered(std::string_view name, const boost::asio::ip::address& address);

  // Whether `peer` is one of the addresses known for `name`. Never looks anything up.
  bool known_peer(std::string_view name, const boost::asio::ip::address& peer) const;

  // Lookups started so far. A test hook: tests count the lookups a peer cannot multiply.
  std::uint64_t lookups_started() const;

 private:
  struct Entry {
    std::vector<boost::asio::ip::address> addresses;                 // of the last lookup that found any
    std::optional<boost::asio::ip::address> answered;                // the last to take a command
    std::optional<std::chrono::steady_clock::time_point> looked_at;  // the last lookup's end
    std::string last_error;
  };
  struct Shared {
    std::mutex mutex;
    std::map<std::string, Entry> entries;
    bool looking = false;  // one lookup at a time, for every name
    std::uint64_t started = 0;
    WatchSignal changed;  // bumped as each lookup ends
  };

  // Runs the lookup of `name` the caller claimed (`looking` set under the lock, not held now).
  void start_lookup(const std::string& name);

  Lookup lookup_;
  Clock clock_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace hub
