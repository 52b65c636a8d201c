#include "app/base/app_runtime.hpp"

namespace app {

AppRuntime::AppRuntime(unsigned threads, unsigned blocking_threads)
    : work_(boost::asio::make_work_guard(io_)), blocking_(blocking_threads) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

AppRuntime::~AppRuntime() {
  stop();
}

void AppRuntime::stop() {
  if (stopped_) return;
  stopped_ = true;
  blocking_.stop();
  blocking_.join();
  work_.reset();
  io_.stop();
  for (auto& t : threads_) t.join();
}

}  // namespace app
