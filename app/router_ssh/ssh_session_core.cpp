/*
 * Drives one SSH client connection through libssh's non-blocking calls, with asio timers and
 * descriptor waits bound to one strand. A connection moves from connecting through handshake to
 * open, and end() takes it to ended from whichever of these it is in. Sign-in, channel opening,
 * writes and reads park a callback, and pump() moves the waiting work on, hands out messages and
 * then has watch() wait for the socket. Data flows from libssh's channel callback into a queue per
 * channel, and from there to a reader or, while input is being sent, to the writer. A full queue
 * pauses reading for the whole connection until its messages are taken.
 */
#include "app/router_ssh/ssh_session_core.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/bind_executor.hpp>

#include "app/router_ssh/libssh_settings.hpp"
#include "app/router_ssh/ssh_channel_refusal.hpp"
#include "app/router_ssh/ssh_key_text.hpp"

namespace app::router_ssh {

namespace asio = boost::asio;

namespace {

// The client's texts for the causes the runner names.
constexpr std::string_view send_error = "Channel send error";
constexpr std::string_view disconnected = "Disconnected";
constexpr std::string_view channel_closed = "channel closed";
// Answers a writer once the router has closed its channel; after the session has ended the answer
// is channel_closed instead. The tests compare both texts word for word.
constexpr std::string_view write_zero = "write zero byte into writer";
constexpr std::string_view out_of_time = "the command ran past its time limit";

}  // namespace

// The socket, the watch descriptor and the timers are built on strand_. Members initialise in
// declaration order, so strand_ has to stay declared ahead of them.
SshSessionCore::SshSessionCore(const asio::any_io_executor& executor, std::string host_text, SshClientConfig config,
                               std::unique_ptr<SshClientHandler> handler)
    : host_text_(std::move(host_text)),
      io_(executor),
      strand_(asio::make_strand(executor)),
      config_(std::move(config)),
      handler_(std::move(handler)),
      tcp_(strand_),
      watch_(strand_),
      idle_(strand_),
      deadline_(strand_) {}

// Each pending wait holds a shared_ptr to the core, so this cannot run while one is outstanding.
// No waiting request is answered here; that is the work of end().
SshSessionCore::~SshSessionCore() {
  free_libssh();
}

// The core must already be owned by a shared_ptr, because the handlers take shared_from_this().
// `done` is kept and answered by accept_host_key() on success or by end() on failure. The time
// limit covers the TCP connect, the handshake and the host key check, not the sign-in that
// follows.
void SshSessionCore::start(const asio::ip::tcp::endpoint& router, std::chrono::milliseconds time_limit,
                           Done<std::expected<void, SshConnectError>> done) {
  keep(on_connected_, std::move(done));
  last_activity_ = Clock::now();
  arm_idle();
  deadline_.expires_after(time_limit);
  deadline_.async_wait(asio::bind_executor(strand_, [self = shared_from_this()](boost::system::error_code ec) {
    // A timer that has already expired can still deliver its handler after cancel(), so the phase
    // is checked too; otherwise a late one would end a connection that had just opened.
    if (ec || (self->phase_ != Phase::connecting && self->phase_ != Phase::handshake)) return;
    // Has to be set before end(), which copies it into the connect error.
    self->timed_out_ = true;
    self->end("the time limit ran out");
  }));
  tcp_.async_connect(router, asio::bind_executor(strand_, [self = shared_from_this()](boost::system::error_code ec) {
                       self->on_tcp_connected(ec);
                     }));
}

// One sign-in at a time. The name and password stay in sign_in_ because libssh may need the same
// call repeated over several turns. A request turned away here wipes its password without handing
// it to libssh.
void SshSessionCore::sign_in(std::string user, std::string password, Done<SignInResult> done) {
  if (phase_ != Phase::open || sign_in_) {
    wipe(password);
    return complete(
        done, SignInResult{SignInOutcome::not_handed,
                           sign_in_ ? "a sign-in is already under way" : end_reason_or("the connection has ended")});
  }
  touch();
  sign_in_.emplace(SignIn{std::move(user), std::move(password), std::move(done)});
  pump();
}

// Starts a channel but does not wait for the router: drive_channels() repeats the open call on
// each turn until it is confirmed or refused, and `done` then gets the id. Later calls name the
// channel by that id, so one that comes after the channel is gone finds no entry instead of a
// dangling handle.
void SshSessionCore::open_channel(Done<ChannelResult> done) {
  if (phase_ != Phase::open) return complete(done, ChannelResult(std::unexpected(std::string(send_error))));
  touch();
  ssh_channel handle = ssh_channel_new(ssh_);
  if (handle == nullptr) return complete(done, ChannelResult(std::unexpected(libssh_error("no channel"))));
  auto channel = std::make_unique<Channel>();
  channel->id = next_channel_id_++;
  channel->handle = handle;
  keep(channel->on_open, std::move(done));
  ssh_callbacks_init(&channel->callbacks);
  // The Channel lives on the heap, so this address stays valid when the unique_ptr moves into the
  // map below.
  channel->callbacks.userdata = channel.get();
  channel->callbacks.channel_data_function = &SshSessionCore::on_channel_data;
  channel->callbacks.channel_close_function = &SshSessionCore::on_channel_close;
  // libssh keeps a pointer to the callbacks structure and does not copy it, so the Channel must
  // outlive this registration; free_channel() removes it before erasing the entry.
  ssh_set_channel_callbacks(handle, &channel->callbacks);
  channels_.emplace(channel->id, std::move(channel));
  pump();
}

void SshSessionCore::exec(std::uint32_t id, const std::string& command, Done<Sent> done) {
  silence_libssh();
  Channel* channel = live_channel(id);
  if (channel == nullptr) return complete(done, Sent(std::unexpected(std::string(send_error))));
  touch();
  // The reply comes later among the channel's messages and is not waited for.
  const int rc = ssh_channel_request_exec(channel->handle, command.c_str());
  Sent sent;
  // Only SSH_ERROR counts as a failure. In non-blocking mode the call may return SSH_AGAIN because
  // the router's reply is still outstanding, which is the normal case here.
  if (rc == SSH_ERROR) sent = std::unexpected(session_lost() ? std::string(send_error) : libssh_error("exec failed"));
  complete(done, std::move(sent));
  pump();
}

// Keeps a view of `bytes`, not a copy: the caller's bytes must stay alive until `done` is
// answered. The answer may report fewer bytes than were given, and the caller then sends the rest
// again, as ssh_run does by advancing its position. An empty piece is answered with zero written.
void SshSessionCore::write_some(std::uint32_t id, std::string_view bytes, Done<Progress> done) {
  Channel* channel = live_channel(id);
  if (channel == nullptr) return complete(done, Progress(std::unexpected(std::string(channel_closed))));
  if (channel->timed_out) return complete(done, Progress(std::unexpected(std::string(out_of_time))));
  touch();
  channel->unwritten = bytes;
  channel->written = 0;
  keep(channel->on_written, std::move(done));
  pump();
}

void SshSessionCore::send_eof(std::uint32_t id, Done<Sent> done) {
  silence_libssh();
  Channel* channel = live_channel(id);
  if (channel == nullptr) return complete(done, Sent(std::unexpected(std::string(send_error))));
  touch();
  Sent sent;
  // A channel the router has closed has nothing more to finish.
  if (!channel->remote_closed && ssh_channel_send_eof(channel->handle) != SSH_OK) {
    sent = std::unexpected(session_lost() ? std::string(send_error) : libssh_error("end of file failed"));
  }
  complete(done, std::move(sent));
  pump();
}

// Looks in channels_ directly and not through live_channel(), so the question can still be
// answered after the session has ended.
void SshSessionCore::ran_out_of_time(std::uint32_t id, Done<bool> done) {
  auto it = channels_.find(id);
  complete(done, it != channels_.end() && it->second->timed_out);
}

// Works after the session has ended too, so messages still queued can be read out before the empty
// answer that marks the end. An unknown id gets that empty answer at once.
void SshSessionCore::next_data(std::uint32_t id, Done<std::optional<std::string>> done) {
  auto it = channels_.find(id);
  if (it == channels_.end()) return complete(done, std::optional<std::string>());
  keep(it->second->reader, std::move(done));
  deliver();
  // Taking a message may have brought a full queue below its limit. No read wait is armed while
  // input is held, so without this call the connection could stay paused.
  watch();
}

// The app let the channel go: its messages are no longer kept. A channel the router has closed
// is freed at once (libssh answers the close, as the protocol asks); an open one stays until the
// router closes it or the connection ends, so that the app sends no close of its own.
void SshSessionCore::release_channel(std::uint32_t id) {
  silence_libssh();
  auto it = channels_.find(id);
  if (it == channels_.end()) return;
  Channel& channel = *it->second;
  channel.released = true;
  channel.data.clear();
  // The handle went with the session, so only the entry is left to remove.
  if (phase_ == Phase::ended || channel.handle == nullptr) {
    channels_.erase(it);
    return;
  }
  if (channel.remote_closed) {
    free_channel(it);
    pump();
  }
}

void SshSessionCore::release() {
  end("the connection was dropped");
}

void SshSessionCore::wipe(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}

// Standard output and standard error go into the same queue, which keeps their arrival order.
// Returning the full length tells libssh that the bytes are consumed, also when they are dropped
// for a released or timed-out channel; otherwise it would keep them in its own buffer.
int SshSessionCore::on_channel_data(ssh_session, ssh_channel, void* data, std::uint32_t len, int /*is_stderr*/,
                                    void* userdata) {
  auto* channel = static_cast<Channel*>(userdata);
  if (!channel->released && !channel->timed_out) channel->data.emplace_back(static_cast<const char*>(data), len);
  return static_cast<int>(len);
}

// `ended` can be set while messages are still queued; deliver() hands those out first. The time
// limit and end() set it as well, whereas remote_closed records the router's own close and decides
// when the channel may be freed.
void SshSessionCore::on_channel_close(ssh_session, ssh_channel, void* userdata) {
  auto* channel = static_cast<Channel*>(userdata);
  channel->remote_closed = true;
  channel->ended = true;
}

std::string SshSessionCore::end_reason_or(std::string_view fallback) const {
  return end_reason_.empty() ? std::string(fallback) : end_reason_;
}

std::string SshSessionCore::libssh_error(std::string_view fallback) const {
  const char* text = ssh_ != nullptr ? ssh_get_error(ssh_) : nullptr;
  return text != nullptr && *text != '\0' ? std::string(text) : std::string(fallback);
}

// A non-null result means that the phase is open and the handle can be passed to libssh. The
// pointer is good until the entry is erased, so it should not be kept across turns.
SshSessionCore::Channel* SshSessionCore::live_channel(std::uint32_t id) {
  if (phase_ != Phase::open) return nullptr;
  auto it = channels_.find(id);
  if (it == channels_.end() || it->second->handle == nullptr) return nullptr;
  return it->second.get();
}

bool SshSessionCore::session_lost() const {
  return ssh_ == nullptr || ssh_is_connected(ssh_) == 0 || (ssh_get_status(ssh_) & (SSH_CLOSED | SSH_CLOSED_ERROR));
}

// A channel that holds its full buffer of messages stops the reading of the connection until
// its reader has taken some.
bool SshSessionCore::input_held() const {
  // One slow channel holds back all of them, since they share the socket. With a channel_buffer of
  // 1, as in two of the tests, a single untaken message is enough.
  return std::ranges::any_of(channels_,
                             [&](const auto& entry) { return entry.second->data.size() >= config_.channel_buffer; });
}

void SshSessionCore::on_tcp_connected(boost::system::error_code ec) {
  if (phase_ == Phase::ended) return;
  if (ec) return end(ec.message());
  const int fd = tcp_.release(ec);
  if (ec) return end(ec.message());
  const int flags = ::fcntl(fd, F_GETFL);
  // libssh closes the descriptor it is given, while asio needs one of its own to wait on. The
  // duplicate refers to the same socket, so readiness seen on it holds for libssh's descriptor
  // too.
  const int watch_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || watch_fd < 0) {
    // Read before the close() calls below, which may change errno.
    const std::string reason = std::strerror(errno);
    ::close(fd);
    if (watch_fd >= 0) ::close(watch_fd);
    return end(reason);
  }
  socket_fd_ = fd;
  watch_.assign(watch_fd, ec);
  if (ec) return end(ec.message());
  if (!set_up_libssh()) return end(libssh_error("the SSH client could not be set up"));
  phase_ = Phase::handshake;
  pump();
}

bool SshSessionCore::set_up_libssh() {
  silence_libssh();
  ssh_ = ssh_new();
  if (ssh_ == nullptr || !apply_client_settings(ssh_, config_, host_text_, socket_fd_)) return false;
  // From here on connecting, signing in and opening a channel return an "again" code instead of
  // blocking the strand, and pump() repeats them.
  ssh_set_blocking(ssh_, 0);
  ssh_set_counters(ssh_, &socket_counter_, &packet_counter_);
  return true;
}

// One turn of the task: take what the router sent, move every waiting request on, hand the
// channels their messages, then wait for the socket again.
void SshSessionCore::pump() {
  silence_libssh();
  if (phase_ == Phase::handshake) {
    const int rc = ssh_connect(ssh_);
    // libssh takes the socket over in its first connect call (and closes it from then on).
    if (!fd_with_libssh_ && ssh_get_fd(ssh_) == socket_fd_) fd_with_libssh_ = true;
    if (rc == SSH_OK) {
      // May change the phase to open, in which case the block below runs in this same turn, or to
      // ended, which the later check catches.
      accept_host_key();
    } else if (rc == SSH_ERROR) {
      return end(libssh_error("the connection failed"));
    }
  }
  if (phase_ == Phase::open) {
    // The zero timeout takes what is there without waiting. Skipping it while a queue is full
    // leaves the data unread, so the router is slowed down and nothing has to be dropped.
    if (!input_held()) ssh_event_dopoll(event_, 0);
    drive_sign_in();
    drive_channels();
  }
  if (phase_ == Phase::ended) return;
  note_traffic();
  // Checked after the channels had their turn, so messages that came in just before the loss are
  // already queued; end() still hands them to their readers.
  if (phase_ == Phase::open && session_lost()) return end(libssh_error(disconnected));
  deliver();
  watch();
}

// Asks the handler about the router's key before the phase becomes open. sign_in() requires that
// phase, so no password goes out to a router whose key was rejected.
void SshSessionCore::accept_host_key() {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(ssh_, &key) != SSH_OK || key == nullptr) {
    return end("the router's host key could not be read");
  }
  SshHostKey presented;
  // The key's own type ("ssh-rsa" for an RSA key), not the signature algorithm agreed on.
  if (const char* type = ssh_key_type_to_char(ssh_key_type(key))) presented.algorithm = type;
  char* base64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &base64) == SSH_OK && base64 != nullptr) {
    // Text that does not decode becomes an empty blob, which ends the connection below before the
    // handler is asked.
    presented.blob = decode_base64(base64).value_or(std::string());
    ssh_string_free_char(base64);
  }
  ssh_key_free(key);
  if (presented.algorithm.empty() || presented.blob.empty()) return end("the router's host key could not be read");
  if (auto verdict = handler_->check_host_key(presented); !verdict) return end(verdict.error());

  event_ = ssh_event_new();
  if (event_ == nullptr || ssh_event_add_session(event_, ssh_) != SSH_OK) {
    return end("the SSH client could not watch the connection");
  }
  phase_ = Phase::open;
  deadline_.cancel();
  complete(on_connected_, std::expected<void, SshConnectError>());
}

// Repeats the same call on each turn while libssh answers SSH_AUTH_AGAIN, then wipes the password
// and answers once.
void SshSessionCore::drive_sign_in() {
  if (!sign_in_ || phase_ != Phase::open) return;
  const int rc = ssh_userauth_password(ssh_, sign_in_->user.c_str(), sign_in_->password.c_str());
  if (rc == SSH_AUTH_AGAIN) return;
  wipe(sign_in_->password);
  // Whatever is not a full success counts as refused, including a partial success and an error.
  complete(sign_in_->done,
           SignInResult{rc == SSH_AUTH_SUCCESS ? SignInOutcome::success : SignInOutcome::refused, std::string()});
  sign_in_.reset();
}

// Moves each channel's open request and write on by one turn. Erasing yields the next iterator, so
// the loop advances by itself only when the entry stays. SSH_AGAIN leaves on_open in place for the
// next turn, and an error from a lost session is left for end() to answer.
void SshSessionCore::drive_channels() {
  for (auto it = channels_.begin(); it != channels_.end() && phase_ == Phase::open;) {
    Channel& channel = *it->second;
    if (channel.on_open) {
      const int rc = ssh_channel_open_session(channel.handle);
      if (rc == SSH_OK) {
        // Marks that the app knows the id. end() keeps such channels for reading out what is left
        // and removes those whose opening was never confirmed.
        channel.handed_out = true;
        arm_time_limit(channel);
        complete(channel.on_open, ChannelResult(channel.id));
      } else if (rc == SSH_ERROR && !session_lost()) {
        // The router refused: libssh keeps the code only in its error text.
        complete(channel.on_open, ChannelResult(std::unexpected(fmt::format(
                                      "Failed to open channel ({})", channel_refusal_reason(libssh_error(""))))));
        ssh_remove_channel_callbacks(channel.handle, &channel.callbacks);
        ssh_channel_free(channel.handle);
        it = channels_.erase(it);
        continue;
      }
    }
    if (channel.on_written) drive_write(channel);
    // Covers a channel the app released while it was still open: its entry waits for the router's
    // close and is freed here.
    if (channel.released && channel.remote_closed) {
      it = free_channel(it);
      continue;
    }
    ++it;
  }
}

// Writes as much of the waiting piece as the router's window allows. A writer held up by the
// window is answered with what it wrote so far once the channel has messages for it.
void SshSessionCore::drive_write(Channel& channel) {
  while (!channel.unwritten.empty()) {
    if (channel.remote_closed) {
      return complete(channel.on_written, Progress(std::unexpected(std::string(write_zero))));
    }
    // Example: with 8192 bytes waiting and a window of 2000, at most 2000 are offered. Once they
    // are taken the window is 0 and the loop stops with 6192 left; if messages are queued the
    // writer is told 2000, otherwise it waits for a later turn.
    const std::uint32_t window = ssh_channel_window_size(channel.handle);
    if (window == 0) break;
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(channel.unwritten.size(), window));
    const int n = ssh_channel_write(channel.handle, channel.unwritten.data(), size);
    if (n < 0) {
      if (session_lost()) return;  // the end of the session answers it
      return complete(channel.on_written,
                      Progress(std::unexpected(std::string(channel.remote_closed ? write_zero : channel_closed))));
    }
    if (n == 0) break;
    channel.unwritten.remove_prefix(static_cast<std::size_t>(n));
    channel.written += static_cast<std::size_t>(n);
  }
  if (channel.unwritten.empty() || !channel.data.empty()) answer_writer(channel);
}

// Gives the writer the count so far together with all queued messages, which empties the queue and
// lets the connection be read again. The view is dropped because the caller need not keep its
// bytes alive after the answer.
void SshSessionCore::answer_writer(Channel& channel) {
  SshWriteProgress progress;
  progress.written = channel.written;
  progress.messages.assign(std::make_move_iterator(channel.data.begin()), std::make_move_iterator(channel.data.end()));
  channel.data.clear();
  channel.unwritten = {};
  channel.written = 0;
  complete(channel.on_written, Progress(std::move(progress)));
}

// The channel's time runs from its confirmation. When it runs out the app closes the channel,
// which ends the command's input and output on the router; what arrived before still reaches
// the reader, then the end.
void SshSessionCore::arm_time_limit(Channel& channel) {
  // Zero or a negative value means no time limit.
  if (config_.channel_time_limit <= std::chrono::milliseconds::zero()) return;
  channel.time_limit = std::make_unique<asio::steady_timer>(strand_, config_.channel_time_limit);
  channel.time_limit->async_wait(
      asio::bind_executor(strand_, [self = shared_from_this(), id = channel.id](boost::system::error_code ec) {
        if (!ec) self->on_time_limit(id);
      }));
}

void SshSessionCore::on_time_limit(std::uint32_t id) {
  silence_libssh();
  auto it = channels_.find(id);
  if (it == channels_.end() || phase_ != Phase::open) return;
  Channel& channel = *it->second;
  // A command that finished before its limit is not marked as timed out, even if its output has
  // not been read yet.
  if (channel.ended) return;
  channel.timed_out = true;
  channel.ended = true;
  channel.unwritten = {};
  touch();
  if (channel.handle != nullptr && !channel.remote_closed) ssh_channel_close(channel.handle);
  complete(channel.on_written, Progress(std::unexpected(std::string(out_of_time))));
  pump();
}

// Erasing destroys the structure that the callbacks point to, so libssh has to let go of it first.
// After the session has ended the handle must not be touched, as it was freed with the session.
// Returns the next entry for the loop in drive_channels().
SshSessionCore::Channels::iterator SshSessionCore::free_channel(Channels::iterator it) {
  Channel& channel = *it->second;
  if (channel.handle != nullptr && phase_ != Phase::ended) {
    ssh_remove_channel_callbacks(channel.handle, &channel.callbacks);
    ssh_channel_free(channel.handle);
  }
  return channels_.erase(it);
}

// A waiting writer takes the whole queue, while a reader gets one message per request. The empty
// answer goes out only when the queue is empty and the channel has ended, so the end does not
// overtake data.
void SshSessionCore::deliver() {
  for (auto& [id, channel] : channels_) {
    if (channel->on_written && !channel->data.empty()) answer_writer(*channel);
    if (!channel->reader) continue;
    if (!channel->data.empty()) {
      std::optional<std::string> message(std::move(channel->data.front()));
      channel->data.pop_front();
      complete(channel->reader, std::move(message));
    } else if (channel->ended) {
      complete(channel->reader, std::optional<std::string>());
    }
  }
}

// Counts incoming packets and not channel data, so a window change from the router also keeps the
// connection from being idle.
void SshSessionCore::note_traffic() {
  if (packet_counter_.in_packets != packets_seen_) {
    packets_seen_ = packet_counter_.in_packets;
    touch();
  }
}

void SshSessionCore::watch() {
  if (!watch_.is_open() || phase_ == Phase::ended) return;
  // At most one wait per direction is outstanding. While input is held no read wait is armed:
  // pump() would leave the data in the socket, which would stay readable and wake it again at
  // once.
  if (!reading_ && !input_held()) {
    reading_ = true;
    watch_.async_wait(asio::posix::stream_descriptor::wait_read,
                      asio::bind_executor(strand_, [self = shared_from_this()](boost::system::error_code ec) {
                        self->reading_ = false;
                        if (!ec && self->phase_ != Phase::ended) self->pump();
                      }));
  }
  // A socket is writable most of the time, so waiting for that without pending output would make
  // pump() run in a loop.
  if (!writing_ && ssh_ != nullptr && (ssh_get_status(ssh_) & SSH_WRITE_PENDING)) {
    writing_ = true;
    watch_.async_wait(asio::posix::stream_descriptor::wait_write,
                      asio::bind_executor(strand_, [self = shared_from_this()](boost::system::error_code ec) {
                        self->writing_ = false;
                        if (!ec && self->phase_ != Phase::ended) self->pump();
                      }));
  }
}

// The limit runs from the last packet of the router or request of the app.
void SshSessionCore::arm_idle() {
  idle_.expires_at(last_activity_ + config_.inactivity_timeout);
  idle_.async_wait(asio::bind_executor(strand_, [self = shared_from_this()](boost::system::error_code ec) {
    if (ec || self->phase_ == Phase::ended) return;
    // Activity moves last_activity_ but leaves the timer alone. With a limit of 30 s, a timer set
    // at 0 s and a packet at 20 s, it wakes at 30 s, sees that the limit is now 50 s and is set
    // again for then.
    if (Clock::now() >= self->last_activity_ + self->config_.inactivity_timeout) {
      self->end("the connection was inactive for too long");
    } else {
      self->arm_idle();
    }
  }));
}

// Ends the session: the sending side of the TCP connection is shut down and the connection
// closed, without a disconnect message; every waiting request gets its answer and every channel
// its end.
void SshSessionCore::end(std::string reason) {
  silence_libssh();
  // The first reason stands; later calls change nothing.
  if (phase_ == Phase::ended) return;
  const bool handshaking = phase_ != Phase::open;
  phase_ = Phase::ended;
  end_reason_ = std::move(reason);
  idle_.cancel();
  deadline_.cancel();
  boost::system::error_code ignored;
  tcp_.close(ignored);
  // Shutting down acts on the socket behind both descriptors, and it has to come before they are
  // closed, while watch_ still has one to name it by.
  if (watch_.is_open()) ::shutdown(watch_.native_handle(), SHUT_WR);
  free_libssh();
  watch_.close(ignored);

  if (handshaking)
    complete(on_connected_,
             std::expected<void, SshConnectError>(std::unexpected(SshConnectError{timed_out_, end_reason_})));
  if (sign_in_) {
    wipe(sign_in_->password);
    complete(sign_in_->done, SignInResult{SignInOutcome::refused, end_reason_});
    sign_in_.reset();
  }
  for (auto& [id, channel] : channels_) {
    channel->handle = nullptr;  // freed with the session
    channel->ended = true;
    if (channel->time_limit) channel->time_limit->cancel();
    complete(channel->on_open, ChannelResult(std::unexpected(std::string(disconnected))));
    complete(channel->on_written, Progress(std::unexpected(std::string(channel_closed))));
  }
  // Channels the app still holds stay in the map, so it can read the queued messages and ask
  // whether the time limit ran out.
  std::erase_if(channels_, [](const auto& entry) { return entry.second->released || !entry.second->handed_out; });
  deliver();
}

// Called by end() and again by the destructor; the cleared pointers and descriptor make the second
// call do nothing. The session leaves the event before either is freed.
void SshSessionCore::free_libssh() {
  if (event_ != nullptr) {
    if (ssh_ != nullptr) ssh_event_remove_session(event_, ssh_);
    ssh_event_free(event_);
    event_ = nullptr;
  }
  if (ssh_ != nullptr) {
    // Closes libssh's socket (once it took it over) and frees the channels; sends nothing.
    ssh_silent_disconnect(ssh_);
    ssh_free(ssh_);
    ssh_ = nullptr;
  }
  // Closed here only if libssh never took it over. Closing it a second time could hit an unrelated
  // descriptor that has since been given the same number.
  if (socket_fd_ >= 0 && !fd_with_libssh_) ::close(socket_fd_);
  socket_fd_ = -1;
}

}  // namespace app::router_ssh
