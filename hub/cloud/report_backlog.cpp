#include "hub/cloud/report_backlog.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>

#include "hub/cloud/batch_post.hpp"
#include "hub/cloud/cloud_context.hpp"
#include "hub/cloud/report_alarms.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/runtime.hpp"

namespace hub {

boost::asio::awaitable<void> push_report_backlog(CloudContext& ctx, ReportItem item) {
  std::size_t dropped = 0;
  {
    auto backlog = co_await ctx.report_backlog.lock();
    dropped = push_report_sample(*backlog, std::move(item), report_backlog_cap);
  }
  // Logged after the unlock: no log write under a lock. While the cloud is away every sample drops
  // one: a minute's drops make one line.
  if (dropped != 0) {
    ctx.log_repeats.note("hub: report backlog full", dropped, [](std::size_t n) {
      return fmt::format("hub: report backlog full - dropped {} oldest sample(s)", n);
    });
  }
}

namespace {

// The body of a sender run, with the sender lock held.
boost::asio::awaitable<void> send_with_lock_held(CloudContext& ctx) {
  auto http = make_cloud_http_client(batch_http_timeout);
  if (!http) {
    // Nothing can be posted: the items wait in the backlog for a run that can.
    log_line(fmt::format("hub: cannot build the report sender's HTTP client: {}", http.error()));
    co_return;
  }

  for (;;) {
    std::optional<PendingReportBatch> batch;
    {
      auto unsent = co_await ctx.report_send_state.lock();
      batch = std::exchange(*unsent, std::nullopt);
    }
    if (!batch) {
      auto backlog = co_await ctx.report_backlog.lock();
      if (backlog->empty()) co_return;
      const std::size_t n = std::min(backlog->size(), delta_batch_max_items);
      // The detail decision is made once, here, and travels with the batch into any retry.
      const bool keep_detail = ctx.watch_lease_until_ms.load() > ctx.wall_now();
      batch.emplace();
      batch->items.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        batch->items.push_back(strip_measurement_detail(std::move(backlog->front()), keep_detail));
        backlog->pop_front();
      }
      batch->seq = ctx.report_seq.fetch_add(1);
    }

    const HubConfig config = load_hub_config(ctx.state_base);
    if (config.vid.empty() || config.token.empty()) {
      // Not registered: nobody could receive these, now or later.
      auto backlog = co_await ctx.report_backlog.lock();
      backlog->clear();
      co_return;
    }

    auto outcome =
        co_await post_report_batch(ctx, *http, config, batch->items, BatchKind::delta, batch->seq, std::nullopt);
    switch (outcome.kind) {
      case BatchOutcome::Kind::retry: {
        // Every run retries the same batch while the cloud is away: one line a minute for it.
        const auto line = fmt::format("hub: {} report(s) queued ({})", batch->items.size(), outcome.error);
        ctx.log_repeats.note(line, 1, [line](std::size_t) { return line; });
        auto unsent = co_await ctx.report_send_state.lock();
        *unsent = std::move(batch);
        co_return;
      }
      case BatchOutcome::Kind::refused: {
        std::string events;
        for (const auto& item : batch->items) {
          if (!events.empty()) events += ", ";
          events += item.event;
        }
        log_line(fmt::format("hub: {} report(s) dropped ({}): {}", batch->items.size(), outcome.error, events));
        break;
      }
      case BatchOutcome::Kind::delivered:
        if (const auto rejected = count_rejected_reports(outcome.answer, batch->items)) {
          log_line(fmt::format("hub: {}", *rejected));
        }
        if (ctx.cloud_hooks.apply_answer) co_await ctx.cloud_hooks.apply_answer(*http, outcome.answer);
        break;
    }
  }
}

boost::asio::awaitable<void> started_sender_run(std::shared_ptr<CloudContext> ctx) {
  // Cleared once this run holds the lock, before it takes anything from the backlog: an item
  // pushed after that starts a run of its own. Cleared also if the run fails on the way.
  struct Started {
    std::atomic<bool>& flag;
    bool cleared = false;
    void clear() {
      if (!std::exchange(cleared, true)) flag.store(false);
    }
    ~Started() { clear(); }
  } started{ctx->report_sender_started};
  auto running = co_await ctx->report_send_lock.lock();
  started.clear();
  co_await send_with_lock_held(*ctx);
  ctx->log_repeats.flush_due();
  ctx->peer_lines.flush_due();
}

}  // namespace

boost::asio::awaitable<void> send_queued_reports(CloudContext& ctx) {
  auto running = co_await ctx.report_send_lock.lock();
  co_await send_with_lock_held(ctx);
  // The counts of lines held back reach the log once their minute is over, even when the line
  // itself does not come again (the cloud is back, the peer has stopped).
  ctx.log_repeats.flush_due();
  ctx.peer_lines.flush_due();
}

void start_report_sender(CloudContext& ctx, const boost::asio::any_io_executor& executor) {
  auto owner = std::static_pointer_cast<CloudContext>(ctx.shared_from_this());
  if (ctx.report_sender_started.exchange(true)) return;
  boost::asio::co_spawn(own_strand(executor), started_sender_run(std::move(owner)), [](std::exception_ptr failure) {
    if (failure) log_line("hub: the report sender failed unexpectedly");
  });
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
