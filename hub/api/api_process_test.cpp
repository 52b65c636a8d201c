// The real ovik-hub serving its API in the test's own network namespace: shutdown with clients
// connected, and a bounded load of keep-alive clients.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_waits.hpp"

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::hub_binary;
using testing_support::TempDir;

constexpr std::string_view ping_request = "GET /api/hub/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Reads until the end of one small response (headers and a body that fits the first reads).
std::string read_some(int fd) {
  std::string out;
  char buf[4096];
  while (out.find("}") == std::string::npos) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(HubApiProcess, InterruptEndsTheRunWithClientsConnected) {
  TempDir state;
  ChildProcess hub(hub_binary(), testing_support::hub_options(state.path()));
  ASSERT_TRUE(testing_support::hub_ready(hub));

  std::vector<int> clients;
  for (int i = 0; i < 3; ++i) {
    const int fd = testing_support::connect_loopback(testing_support::hub_port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, ping_request.data(), ping_request.size()), static_cast<ssize_t>(ping_request.size()));
    EXPECT_NE(read_some(fd).find("HTTP/1.1 200 OK"), std::string::npos);
    clients.push_back(fd);  // kept open: keep-alive
  }
  // A request still arriving: its header is never finished.
  const int slow = testing_support::connect_loopback(testing_support::hub_port);
  ASSERT_GE(slow, 0);
  const std::string partial = "POST /api/hub/config HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{\"a\":";
  ASSERT_EQ(::write(slow, partial.data(), partial.size()), static_cast<ssize_t>(partial.size()));
  clients.push_back(slow);
  std::this_thread::sleep_for(100ms);  // let the hub take the partial request in

  const auto signalled = std::chrono::steady_clock::now();
  hub.signal(SIGINT);
  // The run ends at once: the listener closes though the connections would wait their own limits
  // (30 s for the slow request, 75 s idle for the others). The bound is many times the normal
  // few milliseconds, for a busy machine.
  ASSERT_TRUE(hub.wait_for_stderr("hub: shutting down", 60s)) << hub.stderr_text();
  ASSERT_TRUE(testing_support::eventually(
      [] {
        const int fd = testing_support::connect_loopback(testing_support::hub_port);
        if (fd >= 0) ::close(fd);
        return fd < 0;
      },
      60s));
  const auto took = std::chrono::steady_clock::now() - signalled;
  EXPECT_LT(took, 15s);
  EXPECT_EQ(hub.wait_exit(60s), 0) << hub.stderr_text();
  for (int fd : clients) ::close(fd);
}

// 200 keep-alive clients call ping for a few seconds: every answer is 200 and the hub's resident
// memory does not grow with the number of requests served.
TEST(HubApiProcess, ManyKeepAliveClientsAreAllServedInFlatMemory) {
  TempDir state;
  auto options = testing_support::hub_options(state.path());
  // The sanitizer's quarantine would otherwise hold freed memory and look like growth.
  options.env["ASAN_OPTIONS"] = "quarantine_size_mb=1:thread_local_quarantine_size_kb=64";
  ChildProcess hub(hub_binary(), options);
  ASSERT_TRUE(testing_support::hub_ready(hub));
  // The LinkTap gateway search at start sweeps the namespace's /24; measured beside it, its sockets
  // would look like growth. The next search is a sweep period away.
  ASSERT_TRUE(hub.wait_for_stderr("linktap discovery: no gateway answered on any attached LAN", 60s))
      << hub.stderr_text();

  constexpr int clients = 200;
  std::atomic<long> ok{0}, failed{0};
  std::atomic<int> phase{0};  // 0 warm-up, 1 measured, 2 stop
  asio::io_context io;
  for (int i = 0; i < clients; ++i) {
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          tcp::socket socket(io);
          auto [cec] = co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), testing_support::hub_port},
                                                     asio::as_tuple(asio::use_awaitable));
          if (cec) {
            ++failed;
            co_return;
          }
          boost::beast::flat_buffer buffer;
          http::request<http::empty_body> req{http::verb::get, "/api/hub/ping", 11};
          req.set(http::field::host, "127.0.0.1");
          while (phase < 2) {
            auto [wec, wn] = co_await http::async_write(socket, req, asio::as_tuple(asio::use_awaitable));
            http::response<http::string_body> res;
            auto [rec, rn] = co_await http::async_read(socket, buffer, res, asio::as_tuple(asio::use_awaitable));
            if (wec || rec || res.result_int() != 200 || !res.keep_alive()) {
              ++failed;
              co_return;
            }
            ++ok;
          }
        },
        asio::detached);
  }
  std::vector<std::jthread> threads;
  for (int i = 0; i < 2; ++i) threads.emplace_back([&] { io.run(); });

  std::this_thread::sleep_for(1500ms);
  const long warm_kb = resident_kb(hub.pid());
  const long warm_ok = ok;
  phase = 1;
  std::this_thread::sleep_for(3s);
  const long end_kb = resident_kb(hub.pid());
  phase = 2;
  threads.clear();

  EXPECT_EQ(failed, 0);
  EXPECT_GT(ok - warm_ok, clients);  // every client was served again and again
  ASSERT_GT(warm_kb, 0);
  // Flat: well under one kilobyte per request served during the measured phase.
  EXPECT_LT(end_kb - warm_kb, 4096) << "warm " << warm_kb << " kB, end " << end_kb << " kB, " << ok - warm_ok
                                    << " requests";
  hub.signal(SIGINT);
  EXPECT_EQ(hub.wait_exit(60s), 0) << hub.stderr_text();
}

}  // namespace
