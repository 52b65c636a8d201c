#include "hub/cloud/report_backlog.hpp"

#include <fmt/format.h>

#include "hub/core/hub_context.hpp"
#include "hub/core/hub_log.hpp"

namespace hub {

boost::asio::awaitable<void> push_report_backlog(HubContext& ctx, ReportItem item) {
  std::size_t dropped = 0;
  {
    auto backlog = co_await ctx.report_backlog.lock();
    dropped = push_report_sample(*backlog, std::move(item), report_backlog_cap);
  }
  // Logged after the unlock: no log write under a lock.
  if (dropped != 0) log_line(fmt::format("hub: report backlog full - dropped {} oldest sample(s)", dropped));
}

}  // namespace hub
