#pragma once

// The report backlog: readings and events waiting for the report sender. It holds at most
// report_backlog_cap items; beyond that the oldest go first.

#include <boost/asio/awaitable.hpp>

#include "hub/cloud/report_item.hpp"

namespace hub {

struct CloudContext;

// Appends the item under the backlog's own lock; logs how many of the oldest had to go.
boost::asio::awaitable<void> push_report_backlog(CloudContext& ctx, ReportItem item);

// One run of the report sender; at most one runs at a time. The sender's posting comes with the
// check-in: until then a run only waits its turn, and the items stay in the backlog for it.
boost::asio::awaitable<void> send_queued_reports(CloudContext& ctx);

// Pushes the item, then runs the sender and waits for it.
boost::asio::awaitable<void> queue_report(CloudContext& ctx, ReportItem item);

// Asks for an early check-in first, then does what queue_report does: for events.
boost::asio::awaitable<void> request_report_flush(CloudContext& ctx, ReportItem item);

}  // namespace hub
