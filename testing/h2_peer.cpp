/*
 * Serves one scripted HTTP/2 answer to the requests that reach a loopback socket and records what
 * each client sent. A single thread accepts a connection and pumps an nghttp2 session over it:
 * received bytes go in, callbacks gather each stream's headers and body and submit the answer once
 * the client ends the stream, and the session's output goes back out. The callbacks share one
 * Connection, whose pointers reach into the peer. The test's thread may read the record of
 * requests meanwhile, so a mutex guards it.
 */
#include "testing/h2_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <nghttp2/nghttp2.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace testing_support {
namespace {

struct Stream {
  H2Request request;
  // Bytes of the answer's body already handed to nghttp2; equal to the body's size once all of it
  // is out.
  std::size_t sent = 0;
};

struct Connection {
  const H2Answer* answer = nullptr;
  std::map<std::int32_t, Stream> streams;
  std::mutex* mutex = nullptr;
  std::vector<H2Request>* requests = nullptr;  // the peer's record, kept as each request ends
};

Connection& conn(void* user_data) {
  return *static_cast<Connection*>(user_data);
}

// The entries point into the strings of `fields`, which must stay alive until the submit call.
// With NGHTTP2_NV_FLAG_NONE nghttp2 copies names and values there, so callers may keep both in
// locals.
std::vector<nghttp2_nv> name_values(const H2Fields& fields) {
  std::vector<nghttp2_nv> nv;
  for (const auto& [name, value] : fields) {
    nv.push_back({reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                  reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
                  NGHTTP2_NV_FLAG_NONE});
  }
  return nv;
}

ssize_t read_body(nghttp2_session* session, std::int32_t stream_id, std::uint8_t* buf, std::size_t length,
                  std::uint32_t* flags, nghttp2_data_source*, void* user_data) {
  auto& c = conn(user_data);
  auto& stream = c.streams[stream_id];
  const auto& body = c.answer->body;
  // nghttp2 calls again until EOF is flagged: with a length of 16384, a body of 20000 bytes goes
  // out as 16384 and then 3616.
  const std::size_t n = std::min(length, body.size() - stream.sent);
  std::memcpy(buf, body.data() + stream.sent, n);
  stream.sent += n;
  if (stream.sent == body.size()) {
    *flags |= NGHTTP2_DATA_FLAG_EOF;
    // EOF alone would put END_STREAM on this last DATA frame, and neither trailers nor a reset
    // could follow on the stream.
    if (c.answer->trailers || c.answer->reset_after_body) *flags |= NGHTTP2_DATA_FLAG_NO_END_STREAM;
    if (c.answer->trailers) {
      const auto nv = name_values(*c.answer->trailers);
      nghttp2_submit_trailer(session, stream_id, nv.data(), nv.size());
    }
  }
  return static_cast<ssize_t>(n);
}

void answer(nghttp2_session* session, std::int32_t stream_id, Connection& c) {
  {
    // Recorded before anything is submitted, so a client that has seen its answer finds its
    // request in requests().
    std::lock_guard lock(*c.mutex);
    c.requests->push_back(c.streams[stream_id].request);
  }
  const H2Answer& a = *c.answer;
  if (a.reset_before_head) {
    nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, stream_id, *a.reset_before_head);
    return;
  }
  const auto nv = name_values(a.head);
  nghttp2_data_provider provider{};
  provider.read_callback = read_body;
  // An empty body still needs the provider when something follows it: read_body submits the
  // trailers, and on_frame_send waits for a DATA frame before it resets. Without a provider the
  // head itself ends the stream.
  const bool has_data = !a.body.empty() || a.trailers || a.reset_after_body;
  nghttp2_submit_response(session, stream_id, nv.data(), nv.size(), has_data ? &provider : nullptr);
}

int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
  conn(user_data).streams[frame->hd.stream_id];
  return 0;
}

int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t namelen,
              const std::uint8_t* value, std::size_t valuelen, std::uint8_t, void* user_data) {
  conn(user_data).streams[frame->hd.stream_id].request.headers.emplace_back(
      std::string(reinterpret_cast<const char*>(name), namelen),
      std::string(reinterpret_cast<const char*>(value), valuelen));
  return 0;
}

int on_data(nghttp2_session*, std::uint8_t, std::int32_t stream_id, const std::uint8_t* data, std::size_t len,
            void* user_data) {
  conn(user_data).streams[stream_id].request.body.append(reinterpret_cast<const char*>(data), len);
  return 0;
}

int on_frame_recv(nghttp2_session* session, const nghttp2_frame* frame, void* user_data) {
  const bool request_frame = frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA;
  // A request without a body ends on its HEADERS frame, one with a body on its last DATA frame or
  // on trailers.
  if (request_frame && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM))
    answer(session, frame->hd.stream_id, conn(user_data));
  return 0;
}

int on_frame_send(nghttp2_session* session, const nghttp2_frame* frame, void* user_data) {
  auto& c = conn(user_data);
  if (frame->hd.type != NGHTTP2_DATA || !c.answer->reset_after_body) return 0;
  // The reset waits until the frame with the body's last byte has been sent; submitted along with
  // the response, it could close the stream before the body went out.
  if (c.streams[frame->hd.stream_id].sent == c.answer->body.size())
    nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, frame->hd.stream_id, *c.answer->reset_after_body);
  return 0;
}

bool send_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
    // connection into an error instead of a SIGPIPE that would end the test program.
    const auto n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

H2Peer::H2Peer(H2Answer answer) : answer_(std::move(answer)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port is left at 0, so the kernel picks a free one, which getsockname() then reports.
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 8) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("h2 peer: cannot listen");
  port_ = ntohs(addr.sin_port);
  // Started last, as the thread uses the listening socket at once.
  thread_ = std::thread([this] { serve(); });
}

H2Peer::~H2Peer() {
  // The thread looks at this flag between polls of 50 ms, so the join is short; the socket is
  // closed only after the thread has stopped using it.
  stop_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::vector<H2Request> H2Peer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void H2Peer::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    serve_connection(fd);
    ::close(fd);
  }
}

void H2Peer::serve_connection(int fd) {
  Connection c;
  c.answer = &answer_;
  c.mutex = &mutex_;
  c.requests = &requests_;
  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, on_begin_headers);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, on_header);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, on_data);
  nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, on_frame_recv);
  nghttp2_session_callbacks_set_on_frame_send_callback(callbacks, on_frame_send);
  nghttp2_session* session = nullptr;
  nghttp2_session_server_new(&session, callbacks, &c);
  // The session keeps its own copy of the callbacks.
  nghttp2_session_callbacks_del(callbacks);
  // HTTP/2 requires a SETTINGS frame first from the server; an empty one keeps the defaults.
  nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, nullptr, 0);

  std::uint8_t input[16384];
  while (!stop_) {
    const std::uint8_t* data = nullptr;
    ssize_t n = 0;
    bool failed = false;
    // Drains all output before polling, since the last input may have queued several frames and
    // the client may send nothing more until it gets them.
    while ((n = nghttp2_session_mem_send(session, &data)) > 0) {
      if (!send_all(fd, data, static_cast<std::size_t>(n))) failed = true;
    }
    if (failed || n < 0 || (!nghttp2_session_want_read(session) && !nghttp2_session_want_write(session))) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const auto got = ::recv(fd, input, sizeof input, 0);
    if (got <= 0 || nghttp2_session_mem_recv(session, input, static_cast<std::size_t>(got)) < 0) break;
  }
  nghttp2_session_del(session);
}

}  // namespace testing_support
