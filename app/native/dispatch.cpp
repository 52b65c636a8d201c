/*
 * Looks a command up by name and sends its call to the worker its row names: a one-thread pool, a
 * coroutine on the run time, or the router tools. Inline bodies and tasks both turn a thrown
 * std::exception into a failed answer and then respond. The call is moved along with the work, so
 * it outlives the return of dispatch_ipc_command; an unknown name returns false before anything is
 * posted.
 */
#include "app/native/dispatch.hpp"

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include <exception>
#include <utility>

#include "app/router_ssh/router_commands.hpp"

namespace app::native {
namespace {

// A body that throws has a fault; its call still gets its one answer.
Answer unexpected_failure(const NativeCall& call, const std::exception& e) {
  return std::unexpected(fmt::format("The command {} failed unexpectedly: {}", call.name, e.what()));
}

Answer run_inline(InlineBody body, const NativeCall& call) {
  try {
    return body(call);
  } catch (const std::exception& e) {
    return unexpected_failure(call, e);
  }
}

boost::asio::awaitable<void> run_task(TaskBody body, NativeCall call) {
  Answer answer;
  try {
    answer = co_await body(call);
  } catch (const std::exception& e) {
    answer = unexpected_failure(call, e);
  }
  // Stands outside the try, so that an exception from the responder cannot lead to a second
  // answer.
  call.respond(std::move(answer));
}

}  // namespace

// The rows are only viewed, so their table must outlive the dispatcher.
Dispatcher::Dispatcher(AppRuntime& runtime, std::span<const CommandRow> rows) : runtime_(runtime), rows_(rows) {}

Dispatcher::~Dispatcher() {
  for (auto* lane : {&quick_, &service_}) {
    lane->stop();
    lane->join();
  }
}

bool Dispatcher::dispatch_ipc_command(NativeCall call) {
  const CommandRow* row =
      rows_.data() == command_table().data() ? find_command(call.name) : find_command(rows_, call.name);
  if (row == nullptr) return false;
  switch (row->runs) {
    case Runs::inline_body:
      boost::asio::post(row->lane == Lane::service ? service_ : quick_,
                        [body = row->inline_body, call = std::move(call)] { call.respond(run_inline(body, call)); });
      break;
    case Runs::task:
      boost::asio::co_spawn(runtime_.io(), run_task(row->task_body, std::move(call)), boost::asio::detached);
      break;
    case Runs::router:
      router_ssh::start_router_command(std::move(call), runtime_);
      break;
  }
  return true;
}

}  // namespace app::native
