#include "hub/core/runtime.hpp"

#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/strand.hpp>

namespace hub {
namespace {

TEST(Runtime, BlockingPoolIsFoundFromTheRunTimesExecutorsOnly) {
  AsyncRuntime runtime(1);
  EXPECT_EQ(blocking_pool_of(runtime.io().get_executor()), &runtime.blocking_pool());
  EXPECT_EQ(blocking_pool_of(asio::make_strand(runtime.io())), &runtime.blocking_pool());
  asio::io_context other;
  EXPECT_EQ(blocking_pool_of(other.get_executor()), nullptr);
  EXPECT_EQ(blocking_pool_of(asio::any_io_executor()), nullptr);
}

TEST(Runtime, BlockingWorkRunsOnThePoolAndTheCallerResumesAtHome) {
  AsyncRuntime runtime(1);  // its one io thread is this one
  const auto here = std::this_thread::get_id();
  std::thread::id worked_on;
  std::thread::id resumed_on;
  int result = 0;
  runtime.block_on([&]() -> asio::awaitable<void> {
    result = co_await run_blocking(runtime.blocking_pool(), [&] {
      worked_on = std::this_thread::get_id();
      return 7;
    });
    resumed_on = std::this_thread::get_id();
  }());
  EXPECT_EQ(result, 7);
  EXPECT_NE(worked_on, here);
  EXPECT_EQ(resumed_on, here);
}

TEST(Runtime, ConnectionContextsAreOnePerThreadAndFoundFromTheMainContextOnly) {
  AsyncRuntime runtime(3);
  const auto contexts = connection_contexts_of(runtime.io().get_executor());
  ASSERT_EQ(contexts.size(), 3u);
  EXPECT_NE(contexts[0], contexts[1]);
  EXPECT_EQ(blocking_pool_of(contexts[2]->get_executor()), &runtime.blocking_pool());
  EXPECT_TRUE(connection_contexts_of(contexts[0]->get_executor()).empty());
  asio::io_context other;
  EXPECT_TRUE(connection_contexts_of(other.get_executor()).empty());
  EXPECT_TRUE(connection_contexts_of(asio::any_io_executor()).empty());
}

}  // namespace
}  // namespace hub
