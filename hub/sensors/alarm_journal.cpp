/*
 * Carries the alarm state over a restart. Loading turns the file into floods, closes and reports,
 * drops what is too old, marks the closes as not yet sent and moves the lot into the context
 * without taking a lock, so it must come before anything else uses that context. Saving takes
 * copies of the same state, one lock at a time, and replaces the file with them. Two counters, of
 * changes announced and of changes written, let one write answer for several waiting calls.
 */
#include "hub/sensors/alarm_journal.hpp"

#include <deque>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/this_coro.hpp>

#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/runtime.hpp"
#include "hub/core/state_dirs.hpp"
#include "hub/core/whole_file.hpp"
#include "hub/sensors/sensors_context.hpp"

namespace hub {

std::filesystem::path alarm_journal_path(const std::filesystem::path& base) {
  return product_dir(base) / "alarms.jsonl";
}

void load_alarm_journal(SensorsContext& ctx) {
  const auto path = alarm_journal_path(ctx.state_base);
  std::string content;
  // A missing file returns without a word, another read error is logged first; the context is left
  // untouched either way.
  if (const auto ec = read_whole_file(path, content)) {
    if (ec != std::errc::no_such_file_or_directory) {
      log_line(fmt::format("alarms: could not read {} ({}) - starting without the floods and closes it holds",
                           path.string(), ec.message()));
    }
    return;
  }
  auto read = read_alarm_journal_text(content);
  if (!read.damaged.empty()) {
    auto aside = path;
    aside += fmt::format(".damaged-{}", ctx.wall_now());
    const auto copied = replace_private_file(aside, content);
    log_line(fmt::format("alarms: {} damaged line(s) in {} left out, {} record(s) kept; the file as it was is {}",
                         read.damaged.size(), path.string(),
                         read.journal.floods.floods.size() + read.journal.closes.size() +
                             read.journal.floods.closed.size() + read.journal.forwards.size(),
                         copied ? aside.string() : fmt::format("NOT copied aside ({})", copied.error())));
    // Caps the log at five texts; the count above still tells the full number.
    constexpr std::size_t shown = 5;
    for (std::size_t i = 0; i < read.damaged.size() && i < shown; ++i) log_line("alarms: " + read.damaged[i]);
  }
  const std::int64_t now_ms = ctx.wall_now();
  auto& journal = read.journal;
  prune_flood_book(journal.floods, now_ms);
  std::size_t active = 0;
  for (const auto& flood : journal.floods.floods) active += flood.active() ? 1 : 0;
  for (auto& [id, record] : journal.closes) {
    // Sent afresh: the supervision sends a close of no attempt at once, then keeps its pace.
    record.first_issue_ms = now_ms;
    record.last_issue_ms = now_ms;
    record.attempts = 0;
    record.alerted = false;
  }
  if (active > 0 || !journal.closes.empty() || !journal.forwards.empty()) {
    log_line(
        fmt::format("alarms: carried over from before the start: {} active flood(s), {} unconfirmed close(s) "
                    "to send again, {} report(s) for the cloud",
                    active, journal.closes.size(), journal.forwards.size()));
  }
  ctx.floods.unshared() = std::move(journal.floods);
  ctx.close_records.unshared() = std::move(journal.closes);
  // Before anything the reports of this run bring; by the queue's own rule when there are too many.
  auto& queue = ctx.sensor_forward_queue.unshared();
  // The queue's limit is applied to the journal's entries alone, then they go in back to front:
  // with reports 1 and 2 carried and 3 queued, 2 and then 1 are pushed, which leaves 1, 2, 3.
  std::deque<QueuedSensorEvent> carried;
  for (auto& entry : journal.forwards) (void)push_sensor_report(carried, std::move(entry), sensor_forward_cap);
  for (auto it = carried.rbegin(); it != carried.rend(); ++it) queue.push_front(std::move(*it));
}

boost::asio::awaitable<std::expected<void, std::string>> save_alarm_journal(SensorsContext& ctx) {
  // The caller's change must already be in the context when this number is drawn: the number
  // vouches for it. The first call draws 1.
  const std::uint64_t mine = ctx.alarm_changes.fetch_add(1) + 1;
  auto held = co_await ctx.alarm_journal_lock.lock();
  // A call that drew 2 while another waited returns here if that one read a count of 2 before
  // copying, since its copies then held both changes.
  if (ctx.alarm_changes_written >= mine) co_return std::expected<void, std::string>{};
  // Every change counted up to here is in the copies taken below.
  const std::uint64_t taking = ctx.alarm_changes.load();
  AlarmJournal journal;
  {
    auto floods = co_await ctx.floods.lock();
    prune_flood_book(*floods, ctx.wall_now());
    journal.floods = *floods;
  }
  {
    auto records = co_await ctx.close_records.lock();
    journal.closes = *records;
  }
  {
    auto queue = co_await ctx.sensor_forward_queue.lock();
    for (const auto& entry : *queue) {
      if (entry.durable) journal.forwards.push_back(entry);
    }
  }
  // Written and flushed on the run time's blocking pool, off the threads that serve; inline
  // without one (a test's executor).
  auto job = [path = alarm_journal_path(ctx.state_base), text = alarm_journal_text(journal)] {
    return replace_private_file(path, text);
  };
  std::expected<void, std::string> written;
  const auto executor = co_await boost::asio::this_coro::executor;
  if (auto* pool = blocking_pool_of(executor)) {
    written = co_await run_blocking(*pool, std::move(job));
  } else {
    written = job();
  }
  // A failed write leaves the count alone, so the next call in line writes for itself instead of
  // taking the change as saved.
  if (written) ctx.alarm_changes_written = taking;
  co_return written;
}

boost::asio::awaitable<std::expected<void, std::string>> SensorsContext::save_alarms() {
  return save_alarm_journal(*this);  // not a coroutine itself (see ValvesContext::save_alarms)
}

}  // namespace hub
