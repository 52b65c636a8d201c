#include "hub/run/console_signals.hpp"

#include <signal.h>
#include <sys/signalfd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/this_coro.hpp>

#include "hub/core/use_tuple.hpp"

namespace hub {
namespace asio = boost::asio;

namespace {

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void block_stop_signals() {
  const sigset_t set = stop_signals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

asio::awaitable<void> wait_stop_signal() {
  const sigset_t set = stop_signals();
  const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) co_return;
  asio::posix::stream_descriptor signals(co_await asio::this_coro::executor, fd);
  for (;;) {
    signalfd_siginfo info{};
    auto [ec, n] = co_await signals.async_read_some(asio::buffer(&info, sizeof info), use_tuple);
    // A signal read, a cancelled wait, or a descriptor that cannot be read on: the wait is over.
    if (ec != asio::error::would_block && ec != asio::error::interrupted && (ec || n == sizeof info)) co_return;
  }
}

}  // namespace hub
