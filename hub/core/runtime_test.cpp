#include "hub/core/runtime.hpp"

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

}  // namespace
}  // namespace hub
