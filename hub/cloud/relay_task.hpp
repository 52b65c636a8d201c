#pragma once

// The relay task: while the hub is registered it keeps one websocket session at a time to the
// cloud, through which members reach the keyed endpoints from anywhere and the cloud pushes the
// member keys. A session that ends for any reason is followed by a back-off and a new attempt.
// Relayed calls run side by side and are answered by id as each ends (relay_calls).
// The relay's other files: relay_rules (its address, frames written, periods, the deadline's
// length and the redaction), relay_frame (the frames the cloud sends), relay_calls (the calls'
// lanes and deadline), relay_socket (the websocket) and hub/api/relayed_call (a relayed call's
// road into the dispatcher and its rules).

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "hub/cloud/relay_calls.hpp"
#include "hub/cloud/relay_frame.hpp"

namespace boost::asio::ssl {
class context;
}

namespace hub {

struct CloudContext;
struct HubConfig;

// Never returns; started once by the hub run with the dispatcher's road for relayed calls and its
// rules for telling them apart.
boost::asio::awaitable<void> relay_loop(std::shared_ptr<CloudContext> ctx, RelayCallHandler handler,
                                        RelayCallRules rules);

// One session: connects, says hello, then serves frames and keeps the socket proven alive until
// it ends. Success is a clean end; the error text may carry the address (the caller redacts it).
// `clears_seen`: the context's hub_clears before `config` was read; a clear after it ends the
// session cleanly, and keys pushed after it are refused. Runs on a strand of its own; relayed
// calls run on `pool`, side by side in `lanes` (a session's own when none is given). A session
// that is to end cleanly (the cloud's word, a clear) takes no further frame, answers the calls it
// has taken (each within the call deadline), then ends.
boost::asio::awaitable<std::expected<void, std::string>> relay_session(
    std::shared_ptr<CloudContext> ctx, const HubConfig& config, std::uint64_t clears_seen,
    const RelayCallHandler& handler, std::shared_ptr<boost::asio::ssl::context> tls, boost::asio::any_io_executor pool,
    RelayCallRules rules = {}, std::shared_ptr<RelayCallLanes> lanes = nullptr);

}  // namespace hub
