#pragma once

// The one door of the page's own native commands: recognises the 30 names, runs inline bodies in
// order on a worker thread of their lane (never the window's thread, which an elevation prompt or
// a download would freeze; the quick commands never behind such a prompt) and task bodies on the
// run time, and sees that each call is answered exactly once.

#include <boost/asio/thread_pool.hpp>

#include <span>

#include "app/base/app_runtime.hpp"
#include "app/base/native_call.hpp"
#include "app/native/command_table.hpp"

namespace app::native {

class Dispatcher {
 public:
  // Serves the app's command table, or another one (of the same kinds of rows).
  explicit Dispatcher(AppRuntime& runtime, std::span<const CommandRow> rows = command_table());
  // Waits for the inline commands that are running; calls still queued behind them end
  // unanswered, as tasks do when the app exits.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // True when the name is one of the 30 commands: the call is then answered through its
  // responder, later (an inline body queued, or a task started). False for any other name,
  // without an answer; the shell then answers "Command {} not found".
  bool dispatch_ipc_command(NativeCall call);

 private:
  AppRuntime& runtime_;
  std::span<const CommandRow> rows_;
  boost::asio::thread_pool quick_{1};
  boost::asio::thread_pool service_{1};
};

}  // namespace app::native
