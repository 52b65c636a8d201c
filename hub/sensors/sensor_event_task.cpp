/*
 * Turns one sensor report into flood state, valve closes and a message for the cloud.
 * take_sensor_report does the in-memory half and hands what is left to do to sensor_event_task in
 * a TakenReport; that task sends the closes first, then deals with the cloud. The flood book and
 * the forward queue are each locked in a short block with no other await inside, so no lock is
 * held over network work.
 */
#include "hub/sensors/sensor_event_task.hpp"

#include <utility>

#include <fmt/format.h>

#include "common/alarm_events.hpp"
#include "common/ascii_case.hpp"
#include "hub/cloud/report_backlog.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/text.hpp"
#include "hub/sensors/sensor_forward.hpp"
#include "hub/sensors/sensor_readings.hpp"
#include "hub/sensors/sensors_context.hpp"
#include "hub/valves/valve_close.hpp"

namespace hub {

namespace {

// The dropped reports are collected under the lock and logged once it is released, so logging does
// not hold up other users of the queue.
boost::asio::awaitable<void> queue_report(SensorsContext& ctx, QueuedSensorEvent entry) {
  std::vector<QueuedSensorEvent> dropped;
  {
    auto queue = co_await ctx.sensor_forward_queue.lock();
    dropped = push_sensor_report(*queue, std::move(entry), sensor_forward_cap);
  }
  for (const auto& gone : dropped) {
    // One line per report while the cloud is away: a minute's drops of one kind make one line.
    const auto line =
        fmt::format("shelly: forward backlog full - dropped queued '{}' from {}", gone.event.event, gone.event.device);
    ctx.log_repeats.note(line, 1, [line](std::size_t) { return line; });
  }
}

}  // namespace

// Strips the clearing words and asks whether an alarm's name is left: "flood.alarm_off" leaves
// "flood.alarm", so true; "_off" leaves nothing, so false.
bool is_alarm_all_clear(std::string_view event) {
  std::string name = common::lower_for_ascii_match(event);
  bool clears = false;
  if (name.ends_with("_off") || name.ends_with(".off")) {
    name.resize(name.size() - 4);
    clears = true;
  }
  // The other names an all-clear goes by ("alarm_cleared", "leak.inactive"), taken out of it.
  for (std::string_view word : {"cleared", "clear", "inactive"}) {
    // "cleared" has to go before "clear", or "alarm_cleared" would end up as "alarm_ed".
    for (auto at = name.find(word); at != std::string::npos; at = name.find(word)) {
      name.erase(at, word.size());
      clears = true;
    }
  }
  return clears && common::is_alarm_event(name);
}

// The clock is read once, so the flood and the queued report carry the same time.
boost::asio::awaitable<TakenReport> take_sensor_report(SensorsContext& ctx, SensorEvent event, bool alarm) {
  TakenReport taken{std::move(event), alarm, {}, std::nullopt, false};
  const bool measurement = is_measurement_event(taken.event.event);
  const std::int64_t now_ms = ctx.wall_now();
  const std::string sensor = flood_sensor_id(taken.event.device);
  if (alarm) {
    std::optional<FloodRaised> raised;
    {
      auto book = co_await ctx.floods.lock();
      raised = raise_flood(*book, sensor, taken.event.event, now_ms);
    }
    if (raised) {
      taken.alarm_id = raised->id;
      if (raised->fresh)
        log_line(fmt::format("alarms: flood {} raised by {} ('{}')", raised->id, sensor, taken.event.event));
    } else {
      log_line(fmt::format("alarms: the hub holds too many floods to raise one for {} - its valves close all the same",
                           sensor));
    }
    // Also reached when no flood could be raised; alarm_id is then empty and the closes are
    // recorded without one.
    taken.closes = co_await record_flood_closes(ctx, taken.alarm_id);
    taken.changed = true;
  } else if (is_alarm_all_clear(taken.event.event)) {
    std::optional<std::string> cleared;
    {
      auto book = co_await ctx.floods.lock();
      cleared = clear_flood(*book, sensor, taken.event.event, now_ms);
    }
    if (cleared) {
      taken.alarm_id = *cleared;
      log_line(fmt::format("alarms: flood {} of {} cleared by '{}'", *cleared, sensor, taken.event.event));
      taken.changed = true;
    }
  }
  // The event is copied into the entry, not moved, because the second step still reads taken.event
  // to choose its path.
  if (!measurement) {
    // Named, not a temporary argument: g++ 12 destroys a temporary argument of an awaited coroutine
    // call twice.
    QueuedSensorEvent entry{taken.event, now_ms, 0, taken.alarm_id, true};
    co_await queue_report(ctx, std::move(entry));
    taken.changed = true;
  }
  co_return taken;
}

boost::asio::awaitable<void> sensor_event_task(std::shared_ptr<SensorsContext> ctx, TakenReport taken) {
  if (taken.closes) co_await send_flood_closes(*ctx, std::move(*taken.closes));
  if (!is_measurement_event(taken.event.event)) {
    // The report itself was queued by take_sensor_report, so only the check-in is asked for here.
    request_checkin(*ctx);
  } else if (co_await keep_measurement(*ctx, taken.event)) {
    // Left non-durable and without an alarm id, unlike the entries of the first step.
    QueuedSensorEvent entry{std::move(taken.event), ctx->wall_now(), 0};
    co_await queue_report(*ctx, std::move(entry));
  } else {
    co_return;
  }
  co_await forward_sensor_event(*ctx);
  // Whatever could not go now waits for the forwarder's next try.
  ctx->sensor_forward_wake.notify_one();
}

boost::asio::awaitable<void> sensor_event_task(std::shared_ptr<SensorsContext> ctx, SensorEvent event, bool flood) {
  TakenReport taken = co_await take_sensor_report(*ctx, std::move(event), flood);
  if (taken.changed) co_await note_alarm_change(*ctx);
  co_await sensor_event_task(std::move(ctx), std::move(taken));
}

}  // namespace hub
