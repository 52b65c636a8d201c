#include "hub/core/runtime.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/strand.hpp>

#include "hub/core/hub_log.hpp"

namespace hub {
namespace {

// Makes the run time's blocking pool and connection contexts reachable from any executor of its
// io_contexts.
class RuntimePartsService : public asio::execution_context::service {
 public:
  using key_type = RuntimePartsService;
  static inline asio::execution_context::id id;

  // Made by the run time with its parts; a service asked for on any other context has none.
  explicit RuntimePartsService(asio::execution_context& owner, AsyncRuntime* runtime = nullptr,
                               std::span<asio::io_context* const> connection_contexts = {})
      : service(owner), runtime_(runtime), connection_contexts_(connection_contexts) {}
  asio::thread_pool* pool() const { return runtime_ == nullptr ? nullptr : &runtime_->blocking_pool(); }
  std::span<asio::io_context* const> connection_contexts() const { return connection_contexts_; }

 private:
  void shutdown() override {}
  AsyncRuntime* runtime_;
  std::span<asio::io_context* const> connection_contexts_;
};

const RuntimePartsService* runtime_parts_of(const asio::any_io_executor& executor) {
  if (!executor) return nullptr;
  auto& context = asio::query(executor, asio::execution::context);
  if (!asio::has_service<RuntimePartsService>(context)) return nullptr;
  return &asio::use_service<RuntimePartsService>(context);
}

}  // namespace

AsyncRuntime::AsyncRuntime(unsigned threads)
    : threads_(threads == 0 ? 1 : threads),
      blocking_threads_(threads == 0 ? default_blocking_threads : threads),
      io_(static_cast<int>(threads_)) {
  for (unsigned i = 0; i < (threads == 0 ? 0 : threads); ++i) {
    auto& context = *connection_contexts_.emplace_back(std::make_unique<Context>(1));
    connection_context_list_.push_back(&context);
    asio::make_service<RuntimePartsService>(context, this);
  }
  asio::make_service<RuntimePartsService>(io_, this, connection_context_list_);
}

asio::thread_pool& AsyncRuntime::blocking_pool() {
  std::call_once(blocking_made_, [this] { blocking_.emplace(blocking_threads_); });
  return *blocking_;
}

asio::thread_pool* blocking_pool_of(const asio::any_io_executor& executor) {
  const auto* parts = runtime_parts_of(executor);
  return parts == nullptr ? nullptr : parts->pool();
}

std::span<asio::io_context* const> connection_contexts_of(const asio::any_io_executor& executor) {
  const auto* parts = runtime_parts_of(executor);
  return parts == nullptr ? std::span<asio::io_context* const>() : parts->connection_contexts();
}

AsyncRuntime::~AsyncRuntime() {
  // Made by now if it ever will be: every thread that could ask for it has ended.
  if (blocking_) {
    blocking_->stop();
    blocking_->join();
    // Work still queued on the pool goes first, while the io_contexts its callers live in are
    // whole: dropping a suspended caller hands its unwinding to the caller's own executor.
    // (The pool's own destructor frees it: it stops its scheduler again on the way.)
    blocking_->shutdown();
  }
  // Tasks dropped in one context hold objects of the others (a connection waits on its handler,
  // which runs in the main context), so every context drops its tasks before any is destroyed.
  io_.shutdown();
  for (auto& context : connection_contexts_) context->shutdown();
  io_.destroy();
  for (auto& context : connection_contexts_) context->destroy();
}

void AsyncRuntime::block_on(asio::awaitable<void> main, std::function<void()> main_done) {
  std::exception_ptr failure;
  // On a strand: the main task races its waits (serving against the stop request), which is safe
  // only within one strand while the other threads serve too.
  asio::co_spawn(asio::make_strand(io_), std::move(main), [&](std::exception_ptr e) {
    failure = e;
    if (main_done) main_done();
    io_.stop();
  });
  {
    std::vector<std::jthread> workers;
    workers.reserve(connection_contexts_.size() + threads_ - 1);
    for (auto& context : connection_contexts_) {
      workers.emplace_back([&context = *context] {
        // Runs while idle, until the run time stops it.
        auto work = asio::make_work_guard(context);
        context.run();
      });
    }
    for (unsigned i = 1; i < threads_; ++i) workers.emplace_back([this] { io_.run(); });
    io_.run();
    io_.stop();
    for (auto& context : connection_contexts_) context->stop();
  }
  // Work already running on the blocking pool finishes; queued work is dropped.
  if (blocking_) {
    blocking_->stop();
    blocking_->join();
  }
  if (failure) std::rethrow_exception(failure);
}

namespace {

// The io_context an executor runs on, looking through the strands it is wrapped in; null for an
// executor of any other kind.
asio::io_context* io_context_under(const asio::any_io_executor& executor) {
  using IoExecutor = asio::io_context::executor_type;
  using Tracked = decltype(asio::prefer(std::declval<IoExecutor>(), asio::execution::outstanding_work.tracked));
  if (const auto* plain = executor.target<IoExecutor>()) return &plain->context();
  if (const auto* tracked = executor.target<Tracked>()) return &tracked->context();
  if (const auto* stranded = executor.target<asio::strand<IoExecutor>>()) {
    return &stranded->get_inner_executor().context();
  }
  if (const auto* stranded = executor.target<asio::strand<Tracked>>()) {
    return &stranded->get_inner_executor().context();
  }
  if (const auto* stranded = executor.target<asio::strand<asio::any_io_executor>>()) {
    return io_context_under(stranded->get_inner_executor());
  }
  return nullptr;
}

}  // namespace

asio::any_io_executor own_strand(const asio::any_io_executor& executor) {
  if (auto* io = io_context_under(executor)) return asio::make_strand(*io);
  return asio::make_strand(executor);
}

namespace {

// Ends the process when the run time's shutdown, once started, outlasts its limit.
class ShutdownWatch {
 public:
  // Its thread starts with the shutdown: until then it would only wait.
  ShutdownWatch(std::function<void()> overrun, std::chrono::milliseconds limit)
      : overrun_(std::move(overrun)), limit_(limit) {}
  ShutdownWatch(const ShutdownWatch&) = delete;
  ShutdownWatch& operator=(const ShutdownWatch&) = delete;
  ~ShutdownWatch() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
  }

  void started() {
    thread_ = std::jthread([this] { watch(); });
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, limit_, [this] { return done_; })) return;
    // Said, so that a stop cut short can be told from one that ended on its own.
    log_line(fmt::format("hub: shutdown took longer than {} ms - ending without waiting for the work still running",
                         limit_.count()));
    if (overrun_) overrun_();
    std::_Exit(0);
  }

  std::function<void()> overrun_;
  std::chrono::milliseconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::jthread thread_;  // last: joined before the rest goes
};

}  // namespace

void run_on_new_runtime(asio::awaitable<void> main, std::function<void()> overrun,
                        std::chrono::milliseconds shutdown_limit) {
  std::optional<AsyncRuntime> runtime;
  try {
    runtime.emplace();
  } catch (const std::exception& e) {
    fmt::print(stderr, "hub: the async run time could not be built: {}\n", e.what());
    std::exit(101);
  }
  ShutdownWatch watch(std::move(overrun), shutdown_limit);
  std::exception_ptr failure;
  try {
    runtime->block_on(std::move(main), [&watch] { watch.started(); });
  } catch (...) {
    failure = std::current_exception();
  }
  runtime.reset();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace hub
