#include "hub/run/service_main.hpp"

#include <utility>

#include "hub/core/runtime.hpp"
#include "hub/run/hub_run.hpp"

namespace hub {

std::expected<void, std::string> start_service_dispatcher() {
  return start_service_ctrl_dispatcher(service_name, &service_main);
}

namespace {

// Lives as long as the process: the dispatcher may call the handler with it at any moment, even
// after service_main has returned.
ServiceHandlerContext handler_context;

}  // namespace

void service_main(std::uint32_t /*argc*/, char** /*argv*/) {
  auto [sender, receiver] = make_stop_signal();
  {
    std::lock_guard lock(handler_context.mutex);
    handler_context.stop.emplace(std::move(sender));
  }
  const auto handle = register_service_ctrl_handler(service_name, &service_control_handler, &handler_context);
  if (!handle) return;
  if (!set_service_status(*handle, service_running_report)) return;
  // A shutdown that overruns its limit ends the process: the stopped report is made first.
  run_service_runtime(std::move(receiver), [&handle] { (void)set_service_status(*handle, service_stopped_report); });
  (void)set_service_status(*handle, service_stopped_report);  // nothing is left to do if it fails
}

std::uint32_t service_control_handler(std::uint32_t control, std::uint32_t /*event_type*/, void* /*event_data*/,
                                      void* context) {
  switch (control) {
    case service_control_stop:
    case service_control_shutdown: {
      auto& handler_context = *static_cast<ServiceHandlerContext*>(context);
      std::optional<StopSender> stop;
      {
        std::lock_guard lock(handler_context.mutex);
        stop.swap(handler_context.stop);
      }
      if (stop) std::move(*stop).fire();
      return no_error;
    }
    case service_control_interrogate:
      return no_error;
    default:
      return error_call_not_implemented;
  }
}

void run_service_runtime(StopReceiver stop, std::function<void()> overrun) {
  run_on_new_runtime(run_hub_as_service(std::move(stop)), std::move(overrun));
}

}  // namespace hub
