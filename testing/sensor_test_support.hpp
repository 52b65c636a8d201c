#pragma once

// For the sensor tests: runs one task on a run time of its own until it ends, and a LAN client
// as the wiring task builds it.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "hub/net/lan_http.hpp"
#include "hub/sensors/sensor_jobs.hpp"

namespace hub::sensor_test {

template <typename T>
T run_task(boost::asio::awaitable<T> task) {
  boost::asio::io_context io;
  auto result = boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
  io.run();
  return result.get();
}

inline LanHttpClient sensor_client() {
  return *make_lan_http_client(LanHttpOptions{sensor_jobs_client_timeout});
}

}  // namespace hub::sensor_test
