#pragma once

// The SSH client under the router commands, over libssh. Every connection is driven for its whole
// life by a session task of its own: a strand of the app's run time that alone calls libssh for
// that session and alone reads and writes its TCP stream. The connection's handle and its
// channels hand the task their requests, which it writes in the order they came; it hands each
// channel the router's data messages in arrival order, then an end. The task ends when the handle
// and every channel are dropped, when the router ends the connection, on a protocol error, or
// when nothing passed either way for the inactivity time-out. It never sends a disconnect message
// of its own: the TCP connection is shut down and closed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace app::router_ssh {

// Everything the app gives the client for one connection. Algorithm lists are comma-separated,
// in order of preference, in libssh's names.
struct SshClientConfig {
  std::string key_exchange;
  std::string host_key_algorithms;
  std::string ciphers;
  std::string macs;
  std::string compression;
  std::uint64_t rekey_bytes = 0;  // in each direction
  std::chrono::seconds rekey_time{0};
  std::size_t channel_buffer = 100;  // messages a channel holds before the task stops reading
  std::chrono::milliseconds inactivity_timeout{30000};
  // How long a channel may stay open from its confirmation, however busy; none when zero. A
  // channel that runs out is closed, and its reader gets the end of its messages.
  std::chrono::milliseconds channel_time_limit{0};
};

// What a write has done when it returns: the bytes handed to the connection (all of them, unless
// the router's messages for the channel came first) and those messages, in arrival order. A
// writer that waits for the router's window so goes on taking the channel's output, and the
// connection never stops reading for want of a reader.
struct SshWriteProgress {
  std::size_t written = 0;
  std::vector<std::string> messages;
};

// A host key as the router presented it: the key's type as SSH names it and its public-key blob
// in the SSH wire encoding.
struct SshHostKey {
  std::string algorithm;
  std::string blob;
};

// The app's part in a connection: whether the router's host key is trusted. Called once per
// connection, on the session task, after the first key exchange (the router's signature already
// checked) and before any sign-in request.
class SshClientHandler {
 public:
  virtual ~SshClientHandler() = default;
  // Nothing to accept, or a one-line description of the refusal.
  virtual std::expected<void, std::string> check_host_key(const SshHostKey& key) = 0;
};

struct SshConnectError {
  bool timed_out = false;   // the time limit ran out first
  std::string description;  // otherwise: the client's one-line description
};

enum class SignInOutcome {
  success,
  refused,     // the router refused, accepted only in part, or the connection ended first
  not_handed,  // the connection had already ended: the request could not be handed over
};
struct SignInResult {
  SignInOutcome outcome;
  std::string description;  // for not_handed
};

class SshSessionCore;
class SshSessionOwner;

// One session channel. Its requests go to the session task in the order they are made; dropping
// it lets the channel go (no more of its messages are kept) without a close of the app's own.
class SshChannel {
 public:
  SshChannel(SshChannel&&) noexcept;
  SshChannel& operator=(SshChannel&&) noexcept;
  ~SshChannel();

  // Sends an exec request with want-reply set, without waiting for the reply. The error is the
  // client's text.
  boost::asio::awaitable<std::expected<void, std::string>> exec(std::string command);
  // Hands `bytes` to the connection as channel data, within the router's window and packet size,
  // waiting while the window is used up; returns early with what was written so far when messages
  // of the router's for the channel are waiting (see SshWriteProgress). "channel closed" when the
  // connection takes no more data; "write zero byte into writer" when the router closed the
  // channel first; "the command ran past its time limit" when the channel's time ran out.
  boost::asio::awaitable<std::expected<SshWriteProgress, std::string>> write_some(std::string_view bytes);
  boost::asio::awaitable<std::expected<void, std::string>> send_eof();
  // The next data message (standard output or extended data alike), or none once the router has
  // closed the channel or the connection has ended.
  boost::asio::awaitable<std::optional<std::string>> next_data();
  // Whether the channel's time limit ended it.
  boost::asio::awaitable<bool> ran_out_of_time();

 private:
  friend class SshSession;
  SshChannel(std::shared_ptr<SshSessionOwner> owner, std::uint32_t id);
  std::shared_ptr<SshSessionOwner> owner_;
  std::uint32_t id_ = 0;
};

// The handle on one connection's session task.
class SshSession {
 public:
  // Opens the TCP connection to `router`, exchanges identification lines and runs the first key
  // exchange with the host-key decision; succeeds once the key is accepted. `time_limit` covers
  // all of it. The task runs on a strand of `executor`.
  static boost::asio::awaitable<std::expected<SshSession, SshConnectError>> connect(
      boost::asio::any_io_executor executor, boost::asio::ip::tcp::endpoint router, SshClientConfig config,
      std::unique_ptr<SshClientHandler> handler, std::chrono::milliseconds time_limit);

  SshSession(SshSession&&) noexcept;
  SshSession& operator=(SshSession&&) noexcept;
  ~SshSession();

  // Signs in with the "password" method; the password is forgotten once the router answered.
  boost::asio::awaitable<SignInResult> sign_in_password(std::string user, std::string password);
  // Opens a "session" channel. The error is the client's text: "Channel send error" when the
  // task takes no more requests, "Disconnected" when the connection ended before the router
  // answered, "Failed to open channel (reason)" when the router refused.
  boost::asio::awaitable<std::expected<SshChannel, std::string>> open_session_channel();

 private:
  explicit SshSession(std::shared_ptr<SshSessionOwner> owner);
  std::shared_ptr<SshSessionOwner> owner_;
};

}  // namespace app::router_ssh
