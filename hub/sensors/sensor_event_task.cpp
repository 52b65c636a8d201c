#include "hub/sensors/sensor_event_task.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "hub/cloud/report_backlog.hpp"
#include "hub/sensors/sensor_forward.hpp"
#include "hub/sensors/sensor_readings.hpp"
#include "hub/sensors/sensors_context.hpp"
#include "hub/valves/flood_shutoff.hpp"

namespace hub {

boost::asio::awaitable<void> sensor_event_task(std::shared_ptr<SensorsContext> ctx, SensorEvent event, bool flood) {
  if (flood) co_await flood_shutoff(*ctx);
  if (!is_measurement_event(event.event)) {
    request_checkin(*ctx);
  } else if (!co_await keep_measurement(*ctx, event)) {
    co_return;
  }
  std::optional<QueuedSensorEvent> dropped;
  {
    auto queue = co_await ctx->sensor_forward_queue.lock();
    dropped = push_flood_event(*queue, QueuedSensorEvent{std::move(event), ctx->wall_now(), 0}, sensor_forward_cap);
  }
  if (dropped) {
    // One line per report while the cloud is away: a minute's drops of one kind make one line.
    const auto line = fmt::format("shelly: forward backlog full - dropped queued '{}' from {}", dropped->event.event,
                                  dropped->event.device);
    ctx->log_repeats.note(line, 1, [line](std::size_t) { return line; });
  }
  co_await forward_sensor_event(*ctx);
}

}  // namespace hub
