#pragma once

// The report backlog: readings and events waiting for the report sender. It holds at most
// report_backlog_cap items; beyond that the oldest go first.

#include <boost/asio/awaitable.hpp>

#include "hub/cloud/report_item.hpp"

namespace hub {

struct HubContext;

// Appends the item under the backlog's own lock; logs how many of the oldest had to go.
boost::asio::awaitable<void> push_report_backlog(HubContext& ctx, ReportItem item);

}  // namespace hub
