/*
 * Builds the context on a pthread, which unlike `std::thread` lets the stack size be chosen, and
 * carries the context or the failure text back in a `Job` on the caller's stack. The caller joins
 * the thread before it reads the job, so the job outlives its use there and needs no lock.
 */
#include "app/run/context_thread.hpp"

#include <pthread.h>

#include <fmt/format.h>

#include <cstring>
#include <optional>

namespace app {
namespace {

struct Job {
  AppAssets assets;
  const ContextBuilder* build;
  std::optional<AppContext> context;
  std::string failure;
};

void* run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  pthread_setname_np(pthread_self(), "app-context");
  // An exception that left the thread's start routine would end the whole process, so it becomes
  // text for the caller.
  try {
    job->context.emplace((*job->build)(AssetProvider(job->assets)));
  } catch (const std::exception& e) {
    job->failure = fmt::format("app: the context thread stopped: {}\n", e.what());
  } catch (...) {
    job->failure = "app: the context thread stopped\n";
  }
  return nullptr;
}

}  // namespace

std::expected<AppContext, std::string> build_context_on_thread(AppAssets assets, const ContextBuilder& build,
                                                               std::size_t stack) {
  Job job{assets, &build, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack);
  pthread_t thread;
  // Skipped when the stack size was refused, so `rc` keeps that first error. Both calls return the
  // error number rather than set `errno`, hence `strerror(rc)` below.
  if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(fmt::format("unable to create thread with 8MiB stack: {}\n", std::strerror(rc)));
  pthread_join(thread, nullptr);
  if (!job.context) return std::unexpected(job.failure + "app: creating the app context failed\n");
  return std::move(*job.context);
}

}  // namespace app
