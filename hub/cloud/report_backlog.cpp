#include "hub/cloud/report_backlog.hpp"

#include <fmt/format.h>

#include "hub/cloud/cloud_context.hpp"
#include "hub/cloud/report_alarms.hpp"
#include "hub/core/hub_log.hpp"

namespace hub {

boost::asio::awaitable<void> push_report_backlog(CloudContext& ctx, ReportItem item) {
  std::size_t dropped = 0;
  {
    auto backlog = co_await ctx.report_backlog.lock();
    dropped = push_report_sample(*backlog, std::move(item), report_backlog_cap);
  }
  // Logged after the unlock: no log write under a lock.
  if (dropped != 0) log_line(fmt::format("hub: report backlog full - dropped {} oldest sample(s)", dropped));
}

boost::asio::awaitable<void> send_queued_reports(CloudContext& ctx) {
  auto running = co_await ctx.report_send_lock.lock();
}

boost::asio::awaitable<void> queue_report(CloudContext& ctx, ReportItem item) {
  co_await push_report_backlog(ctx, std::move(item));
  co_await send_queued_reports(ctx);
}

boost::asio::awaitable<void> request_report_flush(CloudContext& ctx, ReportItem item) {
  request_checkin(ctx);
  co_await queue_report(ctx, std::move(item));
}

}  // namespace hub
