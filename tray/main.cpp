// ovik-hub-tray: the hub's tray monitor.

#include <glib.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "tray/hub_probe.hpp"
#include "tray/hub_service.hpp"
#include "tray/indicator.hpp"
#include "tray/tray_loop.hpp"

int main() {
  // Standard error may be a pipe nobody reads any more; writing to it must not end the tray.
  std::signal(SIGPIPE, SIG_IGN);
  // The tray writes only its own lines; the toolkit's warnings are dropped like its errors.
  g_log_set_writer_func([](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }, nullptr,
                        nullptr);

  auto indicator = tray::Indicator::create();
  if (!indicator) {
    std::fputs("ovik-hub-tray: could not create the tray icon\n", stderr);
    return 1;
  }

  tray::EventLoop loop;
  auto [sender, receiver] = tray::make_report_channel([&loop] { loop.wake(); });
  try {
    std::thread([sender = std::move(sender)]() mutable { tray::poll_loop(std::move(sender)); }).detach();
  } catch (const std::system_error& error) {
    std::fputs(("ovik-hub-tray: could not start the poller thread: " + error.code().message() + "\n").c_str(), stderr);
    return 101;
  }

  tray::TrayContext context{.reports = std::move(receiver),
                            .ui = *indicator,
                            .menu_events = {},
                            .tray_events = {},
                            .tracker = {},
                            .service_command = tray::run_sc_elevated,
                            .now = std::chrono::steady_clock::now};
  indicator->attach_events(&context.menu_events, &context.tray_events, [&loop] { loop.wake(); });
  const int code = loop.run(context);
  indicator.reset();
  // The poller thread is never joined; it ends with the process.
  std::fflush(stderr);
  std::_Exit(code);
}
