#pragma once

// The async run time. The hub's: one io_context for its tasks, handlers and connections, driven
// by the thread that runs the hub, and a pool for work that blocks, whose threads start when work
// first comes. With a thread count given: that many threads driving the io_context, as many
// io_contexts for connections, each driven by a thread of its own, and as many blocking threads.

#include <chrono>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace hub {

namespace asio = boost::asio;

// The blocking pool's threads of the hub's run time. A hub serves a handful of members and the
// devices of one boat: one thread has far more time than that work needs, and what blocks goes to
// the pool, connections' reads and writes are short steps of the same loop. Every further thread
// costs memory and a wake-up each time work passes between threads, and one per processor left
// most of them idle for ever; two for blocking work, so that one slow job (an app bundle unpacked,
// a release installed) never holds up the other.
inline constexpr unsigned default_blocking_threads = 2;

class AsyncRuntime {
 public:
  // `threads` of each kind: threads driving the main io_context (the caller of block_on among
  // them), connection contexts (one thread each) and, at most, blocking threads. 0 is the hub's
  // own: the main io_context on the caller's thread alone, connections in it too, and
  // default_blocking_threads. Throws when the threads cannot be made.
  explicit AsyncRuntime(unsigned threads = 0);
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;
  ~AsyncRuntime();

  asio::io_context& io() { return io_; }
  // Made, and its threads started, at the first call: most runs never block on anything.
  asio::thread_pool& blocking_pool();
  unsigned threads() const { return threads_; }  // driving the main io_context

  // Runs `main` to completion, driven by the calling thread and the workers; then shuts the run
  // time down: every other task is dropped at its suspension point and blocking work that has
  // started is waited for. An exception escaping `main` is rethrown here. `main_done`, when
  // given, is called as soon as `main` has completed, before the shutdown.
  void block_on(asio::awaitable<void> main, std::function<void()> main_done = {});

 private:
  // An io_context whose protected teardown steps the run time takes one at a time.
  class Context : public asio::io_context {
   public:
    using execution_context::destroy;
    using execution_context::shutdown;
    using io_context::io_context;
  };

  // The blocking pool, whose queued work the run time drops itself, before the io_contexts that
  // work would resume in.
  class Pool : public asio::thread_pool {
   public:
    using execution_context::shutdown;
    using thread_pool::thread_pool;
  };

  unsigned threads_;           // driving io_
  unsigned blocking_threads_;  // of the pool, once made
  // Where connections live: an epoll and a scheduler per thread, so that serving them takes no
  // lock that every thread contends for.
  std::vector<std::unique_ptr<Context>> connection_contexts_;
  Context io_;
  std::once_flag blocking_made_;
  std::optional<Pool> blocking_;
  std::vector<asio::io_context*> connection_context_list_;
};

// The blocking pool of the run time whose io_context `executor` belongs to; null for an executor
// of any other context. Work put there is waited for when the run time shuts down, so it never
// resumes onto a destroyed executor.
asio::thread_pool* blocking_pool_of(const asio::any_io_executor& executor);

// The io_contexts of the run time whose main io_context `executor` belongs to, over which a
// server spreads its connections; empty for an executor of any other context.
std::span<asio::io_context* const> connection_contexts_of(const asio::any_io_executor& executor);

// A strand of its own on the io_context that `executor` belongs to, however many strands
// `executor` is itself inside: tasks on two such strands run at the same time on the run time's
// threads, where strands made inside one strand would run one at a time. For an executor of any
// other kind of context, a strand of `executor`.
asio::any_io_executor own_strand(const asio::any_io_executor& executor);

// How long the run time may take to shut down once `main` has completed: threads still busy then
// (a blocking job that never ends) do not hold up the end of the process. The limit ends a stuck
// stop, not a slow one: a clean stop wakes and joins every thread and drops every task, and on a
// machine whose cores are held by other work that took over a second. It stays far below the
// service manager's own wait before it kills the process (90 s).
inline constexpr std::chrono::seconds runtime_shutdown_limit{10};

// Builds the hub's run time (one thread, connections included; the blocking pool on first use)
// and blocks on `main` (see block_on). A run time that cannot be built stops the process at once:
// a fatal line on standard error, exit code 101.
// When the shutdown after `main` takes longer than `shutdown_limit`, `overrun` is called (from
// another thread) and the process ends at once with exit code 0, as after a clean stop.
void run_on_new_runtime(asio::awaitable<void> main, std::function<void()> overrun = {},
                        std::chrono::milliseconds shutdown_limit = runtime_shutdown_limit);

// Runs `f` on the blocking pool and resumes on the caller's executor with its result, or with
// its exception, which is caught on the pool and rethrown at home: the caller never runs on, even
// to unwind, outside its own executor (its strand).
template <std::invocable F>
asio::awaitable<std::invoke_result_t<F>> run_blocking(asio::thread_pool& pool, F f) {
  using Result = std::invoke_result_t<F>;
  auto home = co_await asio::this_coro::executor;
  // Bound to the pool: a plain post to it would resume this coroutine on its own executor, and
  // `f` would block a thread of the run time.
  co_await asio::post(asio::bind_executor(pool.get_executor(), asio::use_awaitable));
  std::exception_ptr failure;
  if constexpr (std::is_void_v<Result>) {
    try {
      std::invoke(f);
    } catch (...) {
      failure = std::current_exception();
    }
    co_await asio::post(home, asio::use_awaitable);
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<Result> result;
    try {
      result.emplace(std::invoke(f));
    } catch (...) {
      failure = std::current_exception();
    }
    co_await asio::post(home, asio::use_awaitable);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
  }
}

}  // namespace hub
