#pragma once

// The one door of the page's own native commands: recognises the 29 names, runs inline bodies in
// order on a worker thread of its own (never the window's thread, which an elevation prompt or a
// download would freeze) and task bodies on the run time, and sees that each call is answered
// exactly once.

#include <boost/asio/thread_pool.hpp>

#include "app/base/app_runtime.hpp"
#include "app/base/native_call.hpp"

namespace app::native {

class Dispatcher {
 public:
  explicit Dispatcher(AppRuntime& runtime);
  // Waits for the inline command that is running; calls still queued behind it end unanswered,
  // as tasks do when the app exits.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // True when the name is one of the 29 commands: the call is then answered through its
  // responder, later (an inline body queued, or a task started). False for any other name,
  // without an answer; the shell then answers "Command {} not found".
  bool dispatch_ipc_command(NativeCall call);

 private:
  AppRuntime& runtime_;
  boost::asio::thread_pool serial_{1};
};

}  // namespace app::native
