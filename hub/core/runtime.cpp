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
#include <boost/asio/query.hpp>
#include <boost/asio/strand.hpp>

namespace hub {
namespace {

// Makes the run time's blocking pool reachable from any executor of its io_context.
class BlockingPoolService : public asio::execution_context::service {
 public:
  using key_type = BlockingPoolService;
  static inline asio::execution_context::id id;

  // Made by the run time with its pool; a service asked for on any other context has none.
  explicit BlockingPoolService(asio::execution_context& owner, asio::thread_pool* pool = nullptr)
      : service(owner), pool_(pool) {}
  asio::thread_pool* pool() const { return pool_; }

 private:
  void shutdown() override {}
  asio::thread_pool* pool_;
};

unsigned processor_count(unsigned requested) {
  if (requested != 0) return requested;
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace

AsyncRuntime::AsyncRuntime(unsigned threads)
    : threads_(processor_count(threads)), io_(static_cast<int>(threads_)), blocking_(threads_) {
  asio::make_service<BlockingPoolService>(io_, &blocking_);
}

asio::thread_pool* blocking_pool_of(const asio::any_io_executor& executor) {
  if (!executor) return nullptr;
  auto& context = asio::query(executor, asio::execution::context);
  if (!asio::has_service<BlockingPoolService>(context)) return nullptr;
  return asio::use_service<BlockingPoolService>(context).pool();
}

AsyncRuntime::~AsyncRuntime() {
  blocking_.stop();
  blocking_.join();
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
    workers.reserve(threads_ - 1);
    for (unsigned i = 1; i < threads_; ++i) workers.emplace_back([this] { io_.run(); });
    io_.run();
    io_.stop();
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
