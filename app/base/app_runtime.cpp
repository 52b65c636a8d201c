/*
 * Starts the threads that drive the io_context beside a pool for blocking work, and shuts both
 * down in order. The pool is registered as a service of the io_context, so code that holds only an
 * executor can find it through `blocking_pool_of`.
 */
#include "app/base/app_runtime.hpp"

#include <boost/asio/execution/context.hpp>
#include <boost/asio/query.hpp>

namespace app {
namespace {

// Makes the run time's blocking pool reachable from any executor of its io_context.
class BlockingPoolService : public boost::asio::execution_context::service {
 public:
  using key_type = BlockingPoolService;
  static inline boost::asio::execution_context::id id;

  // `pool` has a default because `use_service` must be able to construct the service from its
  // context alone.
  explicit BlockingPoolService(boost::asio::execution_context& owner, boost::asio::thread_pool* pool = nullptr)
      : service(owner), pool_(pool) {}
  boost::asio::thread_pool* pool() const { return pool_; }

 private:
  void shutdown() override {}
  boost::asio::thread_pool* pool_;
};

}  // namespace

AppRuntime::AppRuntime(unsigned threads, unsigned blocking_threads)
    : work_(boost::asio::make_work_guard(io_)), blocking_(blocking_threads) {
  boost::asio::make_service<BlockingPoolService>(io_, &blocking_);
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

AppRuntime::~AppRuntime() {
  stop();
}

void AppRuntime::stop() {
  if (stopped_) return;
  stopped_ = true;
  // Jobs not yet started are dropped; join waits for the running ones.
  blocking_.stop();
  blocking_.join();
  work_.reset();
  io_.stop();
  for (auto& t : threads_) t.join();
}

boost::asio::thread_pool* blocking_pool_of(const boost::asio::any_io_executor& executor) {
  if (!executor) return nullptr;
  auto& context = boost::asio::query(executor, boost::asio::execution::context);
  // Asked first, because `use_service` would add a service with a null pool to a foreign context.
  if (!boost::asio::has_service<BlockingPoolService>(context)) return nullptr;
  return boost::asio::use_service<BlockingPoolService>(context).pool();
}

}  // namespace app
