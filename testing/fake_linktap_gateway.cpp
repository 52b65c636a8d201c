#include "testing/fake_linktap_gateway.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace testing_support {

namespace {

std::optional<std::string> default_reply(const std::string& body) {
  if (body.find("\"cmd\":16") != std::string::npos) {
    return FakeLinkTapGateway::http_reply(R"({"end_dev":[],"gw_id":"G1","ret":0,"vol_unit":"Gal"})");
  }
  return FakeLinkTapGateway::http_reply(R"({"ret":0})");
}

std::size_t content_length(std::string_view head) {
  std::string lower(head);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return static_cast<std::size_t>(std::stoul(lower.substr(at + 17)));
}

}  // namespace

FakeLinkTapGateway::FakeLinkTapGateway(std::string address, std::uint16_t port)
    : address_(std::move(address)), responder_(default_reply) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) != 1 ||
      ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0) {
    throw std::runtime_error("the fake gateway cannot listen on " + address_);
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  thread_ = std::thread([this] { serve(); });
}

FakeLinkTapGateway::~FakeLinkTapGateway() {
  const char stop = 1;
  (void)::write(stop_pipe_[1], &stop, 1);
  thread_.join();
  for (int fd : held_) ::close(fd);
  ::close(listen_fd_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

std::string FakeLinkTapGateway::host() const {
  return address_ + ":" + std::to_string(port_);
}

void FakeLinkTapGateway::set_responder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

std::vector<std::string> FakeLinkTapGateway::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeLinkTapGateway::bodies() const {
  std::lock_guard lock(mutex_);
  return bodies_;
}

bool FakeLinkTapGateway::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

std::string FakeLinkTapGateway::http_reply(std::string_view body, int status) {
  return "HTTP/1.1 " + std::to_string(status) + " OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" +
         std::string(body);
}

void FakeLinkTapGateway::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) handle(fd);
  }
}

void FakeLinkTapGateway::handle(int fd) {
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string raw;
  char buffer[4096];
  std::size_t head_end = std::string::npos;
  std::size_t want = 0;
  for (;;) {
    if (head_end == std::string::npos) {
      head_end = raw.find("\r\n\r\n");
      if (head_end != std::string::npos)
        want = head_end + 4 + content_length(std::string_view(raw).substr(0, head_end));
    }
    if (head_end != std::string::npos && raw.size() >= want) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(n));
  }
  const std::string body = head_end == std::string::npos ? std::string() : raw.substr(head_end + 4);
  Responder responder;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(raw);
    bodies_.push_back(body);
    responder = responder_;
  }
  arrived_.notify_all();
  const auto reply = responder(body);
  if (!reply) {
    std::lock_guard lock(mutex_);
    held_.push_back(fd);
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
