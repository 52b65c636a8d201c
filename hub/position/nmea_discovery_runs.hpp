#pragma once

// One NMEA source discovery at a time, kept in the hub's shared state.

#include <functional>
#include <memory>
#include <mutex>

#include <boost/asio/awaitable.hpp>

#include "hub/position/nmea_samples.hpp"

namespace hub {

// One discovery at a time: a caller who comes while one runs waits for it and gets its result
// (each run makes about a thousand connections, and the request is reachable through the relay).
// The run is a task of its own, so a caller that goes away ends nothing for the others.
class NmeaDiscoveryRuns {
 public:
  using Discovery = std::function<boost::asio::awaitable<NmeaDiscoveryResult>()>;

  // The result of the discovery running now, or of a new one started with `discover`.
  boost::asio::awaitable<NmeaDiscoveryResult> join(Discovery discover);

 private:
  struct Run;
  std::mutex mutex_;
  std::shared_ptr<Run> current_;
};

}  // namespace hub
