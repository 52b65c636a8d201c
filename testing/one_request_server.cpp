/*
 * Answers TCP clients from one background thread. The constructor binds the listener and starts
 * the thread, which polls the listener beside a stop pipe and deals with each connection to its
 * end before it accepts the next. The device callback therefore runs on that thread, one request
 * at a time. The destructor wakes the poll through the pipe and joins before it closes the
 * descriptors.
 */
#include "testing/one_request_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>
#include <string_view>

namespace testing_support {

namespace {

// Lowering the head lets the header name match in either case, and the line break in the search
// keeps it from matching inside another header's name. The searched text is 17 characters long and
// stoul skips blanks, so "Content-Length: 12" gives 12. Without the header the body counts as
// empty.
std::size_t content_length(std::string_view head) {
  std::string lower(head);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return static_cast<std::size_t>(std::stoul(lower.substr(at + 17)));
}

}  // namespace

OneRequestServer::OneRequestServer(const std::string& address, std::uint16_t port, const std::string& cannot_listen,
                                   Unanswered unanswered, Device device)
    : unanswered_(unanswered), device_(std::move(device)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
      ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error(cannot_listen);
  }
  // With port 0 the system chooses, so the real number is read back from the socket.
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  thread_ = std::thread([this] { serve(); });
}

OneRequestServer::~OneRequestServer() {
  const char stop = 1;
  (void)::write(stop_pipe_[1], &stop, 1);
  thread_.join();
  // The server thread fills held_ without a lock, so it may be touched here only after the join.
  for (int fd : held_) ::close(fd);
  ::close(listen_fd_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

void OneRequestServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Looked at before the listener, so a connection that is still waiting when the stop byte
    // arrives is not taken.
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) handle(fd);
  }
}

void OneRequestServer::handle(int fd) {
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  Request request;
  std::string& raw = request.raw;
  char buffer[4096];
  std::size_t head_end = std::string::npos;
  std::size_t want = 0;
  for (;;) {
    if (head_end == std::string::npos) {
      head_end = raw.find("\r\n\r\n");
      // A head of 60 bytes with a Content-Length of 10 makes 60 + 4 + 10 = 74 bytes to wait for.
      if (head_end != std::string::npos)
        want = head_end + 4 + content_length(std::string_view(raw).substr(0, head_end));
    }
    if (head_end != std::string::npos && raw.size() >= want) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // End of stream, an error and the receive time-out all end the reading; the device is still
    // called with whatever arrived.
    if (n <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(n));
  }
  if (head_end != std::string::npos) request.body = raw.substr(head_end + 4);
  const auto reply = device_(request);
  if (!reply) {
    if (unanswered_ == Unanswered::hold_open) {
      held_.push_back(fd);
    } else {
      ::close(fd);
    }
    return;
  }
  for (std::size_t sent = 0; sent < reply->size();) {
    const ssize_t n = ::send(fd, reply->data() + sent, reply->size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace testing_support
