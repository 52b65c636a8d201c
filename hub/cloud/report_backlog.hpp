#pragma once

// The report backlog: readings and events waiting for the report sender. It holds at most
// report_backlog_cap items; beyond that the oldest item that is not an alarm goes
// (is_report_alarm), or the oldest of all when every one is.

#include <chrono>
#include <cstddef>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "hub/cloud/report_item.hpp"

namespace hub {

struct CloudContext;

inline constexpr std::size_t delta_batch_max_items = 50;
inline constexpr std::chrono::seconds batch_http_timeout{20};

// Appends the item under the backlog's own lock; logs how many of the oldest had to go.
boost::asio::awaitable<void> push_report_backlog(CloudContext& ctx, ReportItem item);

// One run of the report sender; at most one runs at a time. It posts "delta" batches of at most
// delta_batch_max_items until the backlog is empty: a batch worth retrying is kept (with its seq)
// and sent first by the next run, a refused one is dropped, and every delivered answer is applied.
boost::asio::awaitable<void> send_queued_reports(CloudContext& ctx);

// Starts a sender run as a task of its own, on a strand of its own in the context `executor`
// belongs to, and returns at once: for a producer that must not wait for the cloud (the anchor
// watch judges the next fix on time whatever the cloud does). While a run started so has not yet
// begun sending (it waits for the run in progress), another start adds nothing: that run takes
// the new items too. `ctx` must be shared (made with make_shared); the run holds it.
void start_report_sender(CloudContext& ctx, const boost::asio::any_io_executor& executor);

// Pushes the item, then runs the sender and waits for it.
boost::asio::awaitable<void> queue_report(CloudContext& ctx, ReportItem item);

// Asks for an early check-in first, then does what queue_report does: for events.
boost::asio::awaitable<void> request_report_flush(CloudContext& ctx, ReportItem item);

}  // namespace hub
