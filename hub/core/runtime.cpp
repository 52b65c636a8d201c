#include "hub/core/runtime.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/strand.hpp>

namespace hub {
namespace {

// Makes the run time's blocking pool and connection contexts reachable from any executor of its
// io_contexts.
class RuntimePartsService : public asio::execution_context::service {
 public:
  using key_type = RuntimePartsService;
  static inline asio::execution_context::id id;

  // Made by the run time with its parts; a service asked for on any other context has none.
  explicit RuntimePartsService(asio::execution_context& owner, asio::thread_pool* pool = nullptr,
                               std::span<asio::io_context* const> connection_contexts = {})
      : service(owner), pool_(pool), connection_contexts_(connection_contexts) {}
  asio::thread_pool* pool() const { return pool_; }
  std::span<asio::io_context* const> connection_contexts() const { return connection_contexts_; }

 private:
  void shutdown() override {}
  asio::thread_pool* pool_;
  std::span<asio::io_context* const> connection_contexts_;
};

const RuntimePartsService* runtime_parts_of(const asio::any_io_executor& executor) {
  if (!executor) return nullptr;
  auto& context = asio::query(executor, asio::execution::context);
  if (!asio::has_service<RuntimePartsService>(context)) return nullptr;
  return &asio::use_service<RuntimePartsService>(context);
}

unsigned processor_count(unsigned requested) {
  if (requested != 0) return requested;
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace

AsyncRuntime::AsyncRuntime(unsigned threads)
    : threads_(processor_count(threads)), io_(static_cast<int>(threads_)), blocking_(threads_) {
  for (unsigned i = 0; i < threads_; ++i) {
    auto& context = *connection_contexts_.emplace_back(std::make_unique<Context>(1));
    connection_context_list_.push_back(&context);
    asio::make_service<RuntimePartsService>(context, &blocking_);
  }
  asio::make_service<RuntimePartsService>(io_, &blocking_, connection_context_list_);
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
  blocking_.stop();
  blocking_.join();
  // Tasks dropped in one context hold objects of the others (a connection waits on its handler,
  // which runs in the main context), so every context drops its tasks before any is destroyed.
  io_.shutdown();
  for (auto& context : connection_contexts_) context->shutdown();
  io_.destroy();
  for (auto& context : connection_contexts_) context->destroy();
}

void AsyncRuntime::block_on(asio::awaitable<void> main) {
  std::exception_ptr failure;
  // On a strand: the main task races its waits (serving against the stop request), which is safe
  // only within one strand while the other threads serve too.
  asio::co_spawn(asio::make_strand(io_), std::move(main), [&](std::exception_ptr e) {
    failure = e;
    io_.stop();
  });
  {
    std::vector<std::jthread> workers;
    workers.reserve(2 * threads_ - 1);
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
  blocking_.stop();
  blocking_.join();
  if (failure) std::rethrow_exception(failure);
}

void run_on_new_runtime(asio::awaitable<void> main) {
  std::optional<AsyncRuntime> runtime;
  try {
    runtime.emplace();
  } catch (const std::exception& e) {
    fmt::print(stderr, "hub: the async run time could not be built: {}\n", e.what());
    std::exit(101);
  }
  runtime->block_on(std::move(main));
}

}  // namespace hub
