#include "hub/api/relayed_call.hpp"

#include <utility>

#include "hub/api/dispatcher.hpp"
#include "hub/api/member_keys.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {

boost::asio::awaitable<RelayReply> run_relayed_call(std::shared_ptr<HubContext> ctx, RelayCall call) {
  const MemberIdentity caller{std::move(call.uid), std::move(call.role)};
  ApiReply reply = co_await dispatch_hub_endpoint(*ctx, caller, call.method, call.path, call.body);
  co_return RelayReply{reply.status, std::move(reply.body)};
}

RelayCallRules relayed_call_rules() {
  RelayCallRules rules;
  // The owner's and co-owners' calls never wait behind a lesser member's.
  rules.first_lane = [](const RelayCall& call) { return role_is_owner_or_coowner(call.role); };
  // A clear removes the hub from its vessel: no call after it is taken on its word.
  rules.alone = [](const RelayCall& call) { return call.method == "POST" && call.path == "/api/hub/clear"; };
  return rules;
}

boost::asio::awaitable<void> relay_through_dispatcher(std::shared_ptr<HubContext> ctx) {
  auto handler = [ctx](RelayCall call) { return run_relayed_call(ctx, std::move(call)); };
  co_await relay_loop(std::move(ctx), std::move(handler), relayed_call_rules());
}

}  // namespace hub
