#include "hub/api/relayed_call.hpp"

#include <utility>

#include "hub/api/dispatcher.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {

boost::asio::awaitable<RelayReply> run_relayed_call(std::shared_ptr<HubContext> ctx, RelayCall call) {
  const MemberIdentity caller{std::move(call.uid), std::move(call.role)};
  ApiReply reply = co_await dispatch_hub_endpoint(*ctx, caller, call.method, call.path, call.body);
  co_return RelayReply{reply.status, std::move(reply.body)};
}

boost::asio::awaitable<void> relay_through_dispatcher(std::shared_ptr<HubContext> ctx) {
  auto handler = [ctx](RelayCall call) { return run_relayed_call(ctx, std::move(call)); };
  co_await relay_loop(std::move(ctx), std::move(handler));
}

}  // namespace hub
