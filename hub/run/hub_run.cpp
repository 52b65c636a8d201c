#include "hub/run/hub_run.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/boat_lan.hpp"
#include "hub/api/http_server.hpp"
#include "hub/api/relayed_call.hpp"
#include "hub/api/route_table.hpp"
#include "hub/built_in_addresses.hpp"
#include "hub/cloud/key_sync.hpp"
#include "hub/cloud/update_probation.hpp"
#include "hub/core/config_changes.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/runtime.hpp"
#include "hub/core/state_dirs.hpp"
#include "hub/core/task_guard.hpp"
#include "hub/core/use_tuple.hpp"
#include "hub/position/gps_poll.hpp"
#include "hub/position/watch_heartbeat.hpp"
#include "hub/routers/router_poll.hpp"
#include "hub/run/checkin.hpp"
#include "hub/run/console_signals.hpp"
#include "hub/run/context_build.hpp"
#include "hub/run/service_manager.hpp"
#include "hub/run/update_check.hpp"
#include "hub/sensors/sensor_forward.hpp"
#include "hub/sensors/sensor_jobs.hpp"
#include "hub/state/hub_context.hpp"
#include "hub/valves/linktap_supervision.hpp"

namespace hub {
namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

std::error_code open_listener(tcp::acceptor& acceptor, std::uint16_t port) {
  boost::system::error_code ec;
  const tcp::endpoint endpoint(asio::ip::address_v4::any(), port);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  return ec;
}

// A task that takes its own layer's context, started with the whole hub's.
template <auto task>
asio::awaitable<void> with_hub_context(std::shared_ptr<HubContext> ctx) {
  return task(std::move(ctx));
}

// The eleven long-lived tasks, in the order they start. Each gets its own reference to the
// context; none is awaited or stopped. One that fails by a bug is logged and started again, so
// the hub never runs on with a task silently gone.
void start_background_tasks(const asio::any_io_executor& executor, const std::shared_ptr<HubContext>& ctx) {
  using Task = asio::awaitable<void> (*)(std::shared_ptr<HubContext>);
  struct Named {
    std::string_view name;
    Task task;
  };
  static constexpr Named tasks[] = {
      {"checkin_loop", with_hub_context<checkin_loop>},
      {"watch_heartbeat_loop", with_hub_context<watch_heartbeat_loop>},
      {"update_check_loop", with_hub_context<update_check_loop>},
      {"watch_update_probation", with_hub_context<watch_update_probation>},
      {"sync_member_keys", with_hub_context<sync_member_keys>},
      {"linktap_loop", with_hub_context<linktap_loop>},
      {"poll_gps_source", with_hub_context<poll_gps_source>},
      {"sensor_forward_loop", with_hub_context<sensor_forward_loop>},
      {"poll_routers_loop", with_hub_context<poll_routers_loop>},
      {"run_sensor_jobs", with_hub_context<run_sensor_jobs>},
      {"relay_loop", relay_through_dispatcher},
  };
  // First, so that a task that waits for its work to be configured is told of every change.
  asio::co_spawn(
      own_strand(executor),
      run_guarded("watch_config_changes", [ctx] { return watch_config_changes(ctx->state_base, ctx->config_changed); }),
      asio::detached);
  for (const Named& t : tasks) {
    // Each on a strand of its own in the main context, not inside the run's strand: the tasks run
    // side by side on the run time's threads, and each races waits only within its own strand,
    // where Asio's cancellation between them is safe.
    asio::co_spawn(own_strand(executor), run_guarded(t.name, [task = t.task, ctx] { return task(ctx); }),
                   asio::detached);
  }
}

// The connections the API may hold need a descriptor each, beyond the 1024 that a service gets by
// default: the soft limit is raised towards the hard one, as far as the API needs, and the API
// then serves no more connections than the limit leaves room for.
void raise_open_file_limit() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  const rlim_t wanted = http_connection_limits.total + 1024;
  if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= wanted) return;
  files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(files.rlim_max, wanted);
  (void)::setrlimit(RLIMIT_NOFILE, &files);
}

// Tells systemd the hub is alive three times per watchdog interval, from the run time's own
// context: a hub whose run time stops turning goes quiet and systemd restarts it (and a release
// on probation that hangs is judged as failed). Started once the API is bound and the tasks have
// been set going, so a start that hangs before that is never taken for a live one.
asio::awaitable<void> feed_service_watchdog(std::chrono::microseconds interval) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    (void)notify_service_watchdog();
    timer.expires_after(interval / 3);
    if (auto [ec] = co_await timer.async_wait(use_tuple); ec) co_return;
  }
}

// Where a caller is, for the share of connections it may hold: this machine, the vessel's network
// (where its sensors report from) or outside it.
common::PeerPlace peer_place(const asio::ip::address& address) {
  if (common::is_loopback_address(address)) return common::PeerPlace::this_machine;
  return common::is_boat_lan_address(address) ? common::PeerPlace::lan : common::PeerPlace::outside;
}

}  // namespace

std::string format_bind_error(std::uint16_t port, const std::error_code& ec) {
  return fmt::format("hub: cannot bind 0.0.0.0:{}: {}", port, ec.message());
}

asio::awaitable<void> run_hub_until(asio::awaitable<void> stop_requested, bool as_service) {
  const auto base = state_base_dir();
  init_log_file(base);
  const HubConfig config = load_hub_config(base);
  const bool registered = !config.token.empty();
  auto ctx = build_hub_context(base, std::string(cloud_api_base));

  const auto executor = co_await asio::this_coro::executor;
  // The accept loop has a strand of its own too, so that accepting never waits for the run's.
  const auto serving = own_strand(executor);
  raise_open_file_limit();
  tcp::acceptor acceptor(serving);
  if (const auto ec = open_listener(acceptor, config.http_port)) {
    log_line(format_bind_error(config.http_port, ec));
    std::_Exit(1);
  }
  log_line(fmt::format("hub: management API on 0.0.0.0:{} ({})", config.http_port,
                       registered ? "registered" : "unregistered - waiting for bootstrap"));
  if (!registered) {
    log_line(fmt::format(
        "setup: this hub is UNCLAIMED and can be set up from this machine, or from any device on its own LAN, "
        "for the next {} minutes - restart the service to reopen the window",
        setup_window_minutes));
  }

  // The cloud client's TLS set-up takes milliseconds, and each task runs to its first wait as it
  // starts, some reading files or making clients on the way: both are done, the tasks in their
  // order, from a strand of their own, so that the first connection is accepted without queueing
  // behind them. A request that needs the client sooner makes its TLS context itself.
  asio::post(own_strand(executor), [executor, ctx, as_service] {
    set_up_cloud_client(*ctx);
    start_background_tasks(executor, ctx);
    if (const auto interval = as_service ? service_watchdog_interval() : std::nullopt) {
      asio::co_spawn(own_strand(executor), feed_service_watchdog(*interval), asio::detached);
    }
  });
  auto router = build_hub_router(ctx);

  HttpServeOptions options;
  options.place = peer_place;
  auto ended = co_await (
      asio::co_spawn(serving, serve_http(acceptor, std::move(router), std::move(options)), asio::use_awaitable) ||
      std::move(stop_requested));
  if (ended.index() == 1) {
    ctx->log_repeats.flush();
    ctx->peer_lines.flush();
    log_line("hub: shutting down");
  } else if (const auto& ec = std::get<0>(ended)) {
    log_line(fmt::format("hub: server exited: {}", ec.message()));
  }
}

asio::awaitable<void> run_hub() {
  // The signals have been blocked since the program began: one that came during start-up waits
  // for this wait and ends the run cleanly.
  co_await run_hub_until(wait_stop_signal(), false);
}

asio::awaitable<void> await_service_stop(StopReceiver stop) {
  co_await stop.wait();
}

asio::awaitable<void> run_hub_as_service(StopReceiver stop) {
  co_await run_hub_until(await_service_stop(std::move(stop)), true);
}

}  // namespace hub
