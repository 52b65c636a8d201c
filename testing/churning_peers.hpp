#pragma once

// Peers that each keep one served connection to a server and open it again as soon as the server
// closes it, as a LAN full of keep-alive clients does when the server is full: every close makes
// room for a reopening that closes another. Each peer is an address of the loopback network (or
// of the test's namespace); each connection sends `request` at once and reads the answers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

class ChurningPeers {
 public:
  ChurningPeers(std::vector<std::string> addresses, std::string to_address, std::uint16_t port, std::string request)
      : request_(std::move(request)) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(port);
    ::inet_pton(AF_INET, to_address.c_str(), &to_.sin_addr);
    for (auto& address : addresses) slots_.push_back({std::move(address), -1});
    for (auto& slot : slots_) open(slot);
    thread_ = std::thread([this] { run(); });
  }
  ChurningPeers(const ChurningPeers&) = delete;
  ChurningPeers& operator=(const ChurningPeers&) = delete;
  ~ChurningPeers() {
    const std::uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
    thread_.join();
    for (auto& slot : slots_) {
      if (slot.fd >= 0) ::close(slot.fd);
    }
    ::close(wake_);
  }

  // Connections opened again after the server closed them.
  std::size_t reopened() const { return reopened_.load(); }

 private:
  struct Slot {
    std::string address;
    int fd;
  };

  void open(Slot& slot) {
    slot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, slot.address.c_str(), &from.sin_addr);
    if (::bind(slot.fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(slot.fd, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) != 0) {
      ::close(slot.fd);
      slot.fd = -1;
      return;
    }
    (void)::send(slot.fd, request_.data(), request_.size(), MSG_NOSIGNAL);
  }

  void run() {
    std::vector<pollfd> fds;
    for (;;) {
      fds.assign(1, pollfd{wake_, POLLIN, 0});
      bool unopened = false;
      for (const auto& slot : slots_) {
        fds.push_back({slot.fd, POLLIN, 0});
        unopened = unopened || slot.fd < 0;
      }
      (void)::poll(fds.data(), fds.size(), unopened ? 10 : -1);
      if (fds[0].revents != 0) return;
      for (std::size_t i = 0; i < slots_.size(); ++i) {
        auto& slot = slots_[i];
        if (slot.fd >= 0 && fds[i + 1].revents == 0) continue;
        if (slot.fd >= 0) {
          char buffer[4096];
          const auto n = ::recv(slot.fd, buffer, sizeof buffer, MSG_DONTWAIT);
          if (n > 0 || (n < 0 && errno == EAGAIN)) continue;  // an answer: the connection stays
          ::close(slot.fd);
          ++reopened_;
        }
        open(slot);
      }
    }
  }

  std::string request_;
  sockaddr_in to_{};
  std::vector<Slot> slots_;
  std::atomic<std::size_t> reopened_{0};
  int wake_ = ::eventfd(0, EFD_CLOEXEC);
  std::thread thread_;
};

}  // namespace testing_support
