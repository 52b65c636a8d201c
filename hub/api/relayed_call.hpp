#pragma once

// The road of a call relayed from the cloud into the hub's one endpoint dispatcher.

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "hub/cloud/relay_task.hpp"

namespace hub {

struct HubContext;

// Dispatches the call with the frame's uid and role in place of a member key; the endpoint's
// gates and answers are those of the LAN.
boost::asio::awaitable<RelayReply> run_relayed_call(std::shared_ptr<HubContext> ctx, RelayCall call);

// How relayed calls go: the owner's and co-owners' by a lane of their own, a clear alone.
RelayCallRules relayed_call_rules();

// The relay task with relayed calls going through the dispatcher.
boost::asio::awaitable<void> relay_through_dispatcher(std::shared_ptr<HubContext> ctx);

}  // namespace hub
