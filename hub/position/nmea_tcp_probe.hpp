#pragma once

// The TCP half of NMEA source discovery: every host of the hub's private /24s is tried on the
// ports where navigation multiplexers serve NMEA, in a fast pass over all of them and a slower
// second pass over the live hosts that did not answer in time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

#include "hub/position/nmea_samples.hpp"

namespace hub {

inline constexpr std::uint16_t nmea_tcp_discovery_ports[] = {10110, 2000, 39150, 8375};
inline constexpr std::size_t nmea_tcp_read_bytes = 2'048;    // per read
inline constexpr std::size_t nmea_tcp_probe_limit = 65'535;  // reading stops once more arrived

struct ProbeTarget {
  std::string host;  // IPv4 address text
  std::uint16_t port = 0;

  friend bool operator==(const ProbeTarget&, const ProbeTarget&) = default;
};

// What one probe found. Slow: the connection timed out, or there was no time left to try it.
struct ProbeFound {
  NmeaSource source;
};
struct ProbeSilent {};  // connected, but no valid NMEA line arrived
struct ProbeFailed {};  // refused, unreachable: not worth a second try
struct ProbeSlow {};
using ProbeOutcome = std::variant<ProbeFound, ProbeSilent, ProbeFailed, ProbeSlow>;

// One probe's end; no outcome when the pass ended before the probe got its turn.
struct ProbeReport {
  ProbeTarget target;
  std::optional<ProbeOutcome> outcome;
};

// The limits of one pass. The deadline counts from the start of the discovery.
struct ProbePass {
  std::chrono::steady_clock::time_point deadline;
  std::chrono::milliseconds connect_limit{0};
  std::chrono::milliseconds read_window{0};
  std::size_t concurrency = 1;
};

// Pass 1 covers all targets by start + 4 s; pass 2 gives the live but slow ones until 11.5 s.
ProbePass first_probe_pass(std::chrono::steady_clock::time_point start);
ProbePass second_probe_pass(std::chrono::steady_clock::time_point start);

// The permits of one pass: at most `count` probes at once, each holding its permit from before its
// connect until it ends. Shared by the probes of the pass.
class ProbePermits {
 public:
  using Channel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

  // Gives its permit back when it ends.
  class Permit {
   public:
    Permit() = default;
    explicit Permit(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    Permit(Permit&&) noexcept = default;
    Permit& operator=(Permit&&) noexcept;
    ~Permit();
    explicit operator bool() const { return channel_ != nullptr; }

   private:
    std::shared_ptr<Channel> channel_;
  };

  ProbePermits(const boost::asio::any_io_executor& executor, std::size_t count);

  // A permit, or an empty one when none came free before `deadline`.
  boost::asio::awaitable<Permit> acquire(std::chrono::steady_clock::time_point deadline);

 private:
  std::shared_ptr<Channel> channel_;
};

// Every host of the hub's private /24s (its own addresses left out), each with every port, in
// host order and then port order.
std::vector<ProbeTarget> nmea_tcp_targets(std::span<const std::string> addresses, std::span<const std::uint16_t> ports);

// One probe, a task of its own: waits for a permit, connects within the connect limit, reads
// until the peer closes, the read window or the pass ends, or more than 65,535 bytes arrived, and
// sums up the complete lines.
boost::asio::awaitable<ProbeReport> nmea_tcp_probe_task(ProbeTarget target, ProbePass pass,
                                                        std::shared_ptr<ProbePermits> permits);

struct ProbePassResult {
  std::vector<NmeaSource> sources;  // in the order the probes finished
  std::vector<ProbeTarget> slow;    // likewise
};

// One pass over the targets. Every probe ends by the pass deadline on its own; a probe that has
// not had its turn by then leaves no trace.
boost::asio::awaitable<ProbePassResult> probe_tcp_targets(std::vector<ProbeTarget> targets, ProbePass pass);

// The slow targets of pass 1 whose host is a live neighbour, by host text and port, each once.
std::vector<ProbeTarget> slow_targets_for_retry(std::vector<ProbeTarget> slow, std::span<const std::string> neighbours);

struct TcpHalfResult {
  std::vector<NmeaSource> sources;
  std::size_t neighbours = 0;  // live neighbours the table listed
  std::size_t retried = 0;     // targets of pass 2
};

// Reads the machine's neighbour table: the addresses of live hosts.
using NeighbourReader = std::function<std::vector<std::string>()>;

// Pass 1, then the neighbour table, then pass 2 over the slow live hosts.
boost::asio::awaitable<TcpHalfResult> probe_tcp_half(std::vector<ProbeTarget> targets,
                                                     std::chrono::steady_clock::time_point start,
                                                     NeighbourReader read_neighbours);

}  // namespace hub
