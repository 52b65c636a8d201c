#pragma once

// Relayed calls side by side. Each call frame is carried out in a task of its own and answered by
// its id when it ends, so that a slow call holds up neither the calls behind it nor the session's
// pings and the cloud's word to reset. Calls go by two lanes: the owner's and co-owners' one,
// and every other role's, so that an owner's valve close never waits behind a lesser member's
// slow discovery. A lane runs a few calls at once and keeps a few more waiting; a call beyond
// those is answered 503 at once. A call is answered 504 once it has waited and run the call
// deadline together; one that runs on past it keeps its place in the lane until it ends, so that
// calls that hang cannot pile up beyond the lane.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "hub/cloud/relay_frame.hpp"
#include "hub/core/async_sync.hpp"

namespace hub {

// What a relayed call answers: the endpoint's status and JSON body (empty for none).
struct RelayReply {
  std::uint16_t status = 200;
  std::string body;
};

inline constexpr std::size_t relay_calls_per_lane = 3;
inline constexpr std::size_t relay_calls_waiting_per_lane = 8;

// How the dispatcher tells relayed calls apart (its rules, not the relay's).
struct RelayCallRules {
  // The calls that go by the first lane (the owner's and co-owners'); none: every call by the other.
  std::function<bool(const RelayCall&)> first_lane;
  // A call that nothing may follow until it is answered (one that removes the hub): the session
  // reads no further frame until then.
  std::function<bool(const RelayCall&)> alone;
};

// The lanes, for the life of the relay task (a call may outlive its session).
struct RelayCallLanes {
  AsyncSemaphore first{relay_calls_per_lane};
  AsyncSemaphore other{relay_calls_per_lane};
};

// Carries out one relayed call through the hub's endpoint dispatcher, with the frame's uid and
// role in place of a member key.
using RelayCallHandler = std::function<boost::asio::awaitable<RelayReply>(RelayCall)>;

// Carries out one call: a place in its lane (`first` or not), then the handler on a strand of
// its own in `pool`, both within the call deadline from now. Always answers within the deadline:
// 503 when the lane is full, 504 past the deadline, 500 when the handler failed.
boost::asio::awaitable<RelayReply> serve_relay_call(std::shared_ptr<RelayCallLanes> lanes, bool first,
                                                    RelayCallHandler handler, RelayCall call,
                                                    boost::asio::any_io_executor pool);

}  // namespace hub
