#include "testing/loopback_http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

namespace testing_support {

int connect_loopback(std::uint16_t port, std::string_view from) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The source port stays 0, so the kernel chooses it and only the address is fixed.
  if (!from.empty()) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    if (::inet_pton(AF_INET, std::string(from).c_str(), &source.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> loopback_http_exchange(std::uint16_t port, std::string_view request, std::string_view from) {
  const int fd = connect_loopback(port, from);
  if (fd < 0) return std::nullopt;
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return std::nullopt;
  }
  // A hub that never answers fails the test at this read instead of holding it until ctest's limit.
  const timeval answer_limit{120, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &answer_limit, sizeof answer_limit);
  std::string answer;
  char buffer[4096];
  // Close, error and timeout all end the loop, so the answer may be empty or cut short; nullopt
  // means only that connecting or sending failed.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return answer;
}

HttpReply keyed_api_call(std::uint16_t port, std::string_view method, std::string_view target, std::string_view key,
                         std::string_view body) {
  std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!key.empty()) request += "x-ovik-key: " + std::string(key) + "\r\n";
  // The read loop ends when the server closes, so without "Connection: close" it could sit until
  // the receive timeout.
  request += "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  request += body;
  HttpReply reply;
  const auto raw = loopback_http_exchange(port, request);
  // "HTTP/1.1 200" is 12 characters, with the status at 9 to 11; anything shorter or different
  // yields a default HttpReply.
  if (!raw || raw->size() < 12 || raw->compare(0, 5, "HTTP/") != 0) return reply;
  reply.status = std::stoi(raw->substr(9, 3));
  if (const auto end = raw->find("\r\n\r\n"); end != std::string::npos) reply.body = raw->substr(end + 4);
  return reply;
}

}  // namespace testing_support
