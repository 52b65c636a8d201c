#include "app/shell/main_thread.hpp"

#include <glib.h>

#include <deque>
#include <mutex>

namespace app {
namespace {

// The jobs wait here, behind a lock of our own, rather than inside the idle sources: GLib's locks
// hand them over as surely, but a thread checker cannot see into GLib, and this lock it sees.
// Never freed, as GLib never frees the default context's sources: a job still queued when the
// process ends is not run, nor torn down after the toolkit it may hold.
struct Jobs {
  std::mutex mutex;
  std::deque<std::function<void()>> queued;
};
Jobs& jobs() {
  static auto* jobs = new Jobs;
  return *jobs;
}

gboolean run_next(gpointer) {
  std::function<void()> job;
  {
    std::lock_guard lock(jobs().mutex);
    if (jobs().queued.empty()) return G_SOURCE_REMOVE;
    job = std::move(jobs().queued.front());
    jobs().queued.pop_front();
  }
  job();
  return G_SOURCE_REMOVE;
}

}  // namespace

void post_to_main(std::function<void()> work) {
  {
    std::lock_guard lock(jobs().mutex);
    jobs().queued.push_back(std::move(work));
  }
  // One idle source per job; each runs the oldest job, so the jobs run in the order queued.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_next, nullptr, nullptr);
}

}  // namespace app
