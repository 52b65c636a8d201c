#pragma once

// The session task itself: the state of one connection, kept on a strand of its own, which alone
// calls libssh for the session and alone reads and writes its socket. Each of its entries is
// called on that strand (ssh_session_task.cpp hands them the app's requests there) and answers
// its waiter off it. Nothing outside the router tools' SSH client includes this.

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "app/router_ssh/ssh_session_task.hpp"

namespace app::router_ssh {

// A waiter's handler, which the task answers once.
template <class T>
using Done = boost::asio::any_completion_handler<void(T)>;

// Stores a waiter's handler. Boost 1.81's move assignment of any_completion_handler wraps the
// handler in itself without end, so it is swapped in instead.
template <class T>
void keep(Done<T>& slot, Done<T>&& handler) {
  Done<T> taken(std::move(handler));
  slot.swap(taken);
}

// Resumes the waiter off the strand. Waiters are the app's tasks, which run on the same run time
// as the session, so the handler is called from a handler of that run time.
template <class T>
void complete(const boost::asio::any_io_executor& io, Done<T>& done, T value) {
  if (!done) return;
  boost::asio::post(
      io, [handler = std::move(done), value = std::move(value)]() mutable { std::move(handler)(std::move(value)); });
}

// The session task's state. Every member is touched only on the strand.
class SshSessionCore : public std::enable_shared_from_this<SshSessionCore> {
 public:
  using ChannelResult = std::expected<std::uint32_t, std::string>;
  using Sent = std::expected<void, std::string>;
  using Progress = std::expected<SshWriteProgress, std::string>;

  SshSessionCore(const boost::asio::any_io_executor& executor, std::string host_text, SshClientConfig config,
                 std::unique_ptr<SshClientHandler> handler);
  ~SshSessionCore();

  SshSessionCore(const SshSessionCore&) = delete;
  SshSessionCore& operator=(const SshSessionCore&) = delete;

  boost::asio::strand<boost::asio::any_io_executor>& strand() { return strand_; }

  // Answers a waiting request off the strand.
  template <class T>
  void complete(Done<T>& done, T value) {
    router_ssh::complete(io_, done, std::move(value));
  }

  void start(const boost::asio::ip::tcp::endpoint& router, std::chrono::milliseconds time_limit,
             Done<std::expected<void, SshConnectError>> done);
  void sign_in(std::string user, std::string password, Done<SignInResult> done);
  void open_channel(Done<ChannelResult> done);
  void exec(std::uint32_t id, const std::string& command, Done<Sent> done);
  void write_some(std::uint32_t id, std::string_view bytes, Done<Progress> done);
  void send_eof(std::uint32_t id, Done<Sent> done);
  void ran_out_of_time(std::uint32_t id, Done<bool> done);
  void next_data(std::uint32_t id, Done<std::optional<std::string>> done);

  // The app let the channel go: its messages are no longer kept. A channel the router has closed
  // is freed at once (libssh answers the close, as the protocol asks); an open one stays until the
  // router closes it or the connection ends, so that the app sends no close of its own.
  void release_channel(std::uint32_t id);

  // The handle and every channel are gone: no request can come any more.
  void release();

 private:
  using Clock = std::chrono::steady_clock;

  enum class Phase { connecting, handshake, open, ended };

  struct Channel {
    std::uint32_t id = 0;
    ssh_channel handle = nullptr;
    ssh_channel_callbacks_struct callbacks{};
    Done<ChannelResult> on_open;  // set while the router has not answered the open
    std::deque<std::string> data;
    bool remote_closed = false;
    bool ended = false;       // no more messages will come
    bool handed_out = false;  // the app holds it as an SshChannel
    bool released = false;
    Done<std::optional<std::string>> reader;
    std::string_view unwritten;
    std::size_t written = 0;
    Done<Progress> on_written;
    std::unique_ptr<boost::asio::steady_timer> time_limit;
    bool timed_out = false;  // its time ran out: closed by the app, later messages dropped
  };
  using Channels = std::map<std::uint32_t, std::unique_ptr<Channel>>;

  struct SignIn {
    std::string user;
    std::string password;
    Done<SignInResult> done;
  };

  static void wipe(std::string& secret);
  static int on_channel_data(ssh_session, ssh_channel, void* data, std::uint32_t len, int is_stderr, void* userdata);
  static void on_channel_close(ssh_session, ssh_channel, void* userdata);

  std::string end_reason_or(std::string_view fallback) const;
  std::string libssh_error(std::string_view fallback) const;
  void touch() { last_activity_ = Clock::now(); }
  Channel* live_channel(std::uint32_t id);
  bool session_lost() const;
  bool input_held() const;

  void on_tcp_connected(boost::system::error_code ec);
  bool set_up_libssh();
  void pump();
  void accept_host_key();
  void drive_sign_in();
  void drive_channels();
  void drive_write(Channel& channel);
  void answer_writer(Channel& channel);
  void arm_time_limit(Channel& channel);
  void on_time_limit(std::uint32_t id);
  Channels::iterator free_channel(Channels::iterator it);
  void deliver();
  void note_traffic();
  void watch();
  void arm_idle();
  void end(std::string reason);
  void free_libssh();

  std::string host_text_;  // the router's address, for libssh's own texts
  boost::asio::any_io_executor io_;
  boost::asio::strand<boost::asio::any_io_executor> strand_;
  SshClientConfig config_;
  std::unique_ptr<SshClientHandler> handler_;
  boost::asio::ip::tcp::socket tcp_;
  boost::asio::posix::stream_descriptor watch_;  // a second descriptor of the socket, for readiness only
  boost::asio::steady_timer idle_;
  boost::asio::steady_timer deadline_;
  Phase phase_ = Phase::connecting;
  std::string end_reason_;
  bool timed_out_ = false;
  bool reading_ = false;
  bool writing_ = false;
  Clock::time_point last_activity_;

  ssh_session ssh_ = nullptr;
  ssh_event event_ = nullptr;
  int socket_fd_ = -1;
  bool fd_with_libssh_ = false;
  ssh_counter_struct socket_counter_{};
  ssh_counter_struct packet_counter_{};
  std::uint64_t packets_seen_ = 0;

  Done<std::expected<void, SshConnectError>> on_connected_;
  std::optional<SignIn> sign_in_;
  Channels channels_;
  std::uint32_t next_channel_id_ = 1;
};

}  // namespace app::router_ssh
