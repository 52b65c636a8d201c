#pragma once

// The console's stop signals, SIGINT and SIGTERM. They are blocked in every thread from the
// program's first moment and read from a signalfd once the run watches for them, so that a stop
// that arrives while the hub is still starting waits for the run instead of killing the process
// by the default action.

#include <boost/asio/awaitable.hpp>

namespace hub {

// Blocks SIGINT and SIGTERM in the calling thread, which every thread made afterwards inherits.
// Called first in the program, before any other thread exists. A program the hub starts must be
// given an empty signal mask.
void block_stop_signals();

// Completes when SIGINT or SIGTERM is pending or arrives, one that arrived before the call
// included; at once when the signals cannot be watched, so that the run ends as after Ctrl-C.
// Cancellable.
boost::asio::awaitable<void> wait_stop_signal();

}  // namespace hub
