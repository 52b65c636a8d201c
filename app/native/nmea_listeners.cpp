/*
 * Runs the page's NMEA feeds, one detached thread each. A start command registers a stop flag and
 * spawns a thread, which repeats TCP or UDP attempts with a back-off between them and emits the
 * decoded text. A stop command takes the flag out of the registry and sets it, without waiting for
 * the thread. The flag is all that the two sides share, so each blocking step in the read loops
 * has a time limit after which the flag is tested again.
 */
#include "app/native/nmea_listeners.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "app/base/app_log.hpp"
#include "common/utf8_text.hpp"

namespace app::native {
namespace {

// The most one recv takes. For UDP that is one datagram, and recv discards whatever part of it
// does not fit.
constexpr std::size_t read_size = 2'048;

// Maps listener ids to stop flags under one mutex. The flags are shared pointers, so a thread's
// flag outlives its entry here. Once unusable_ is set it stays set, and operate answers null from
// then on.
class Registry {
 public:
  StopFlag operate(const std::string& id, bool start) {
    std::lock_guard lock(mutex_);
    if (unusable_) return nullptr;
    try {
      if (!start) {
        auto it = flags_.find(id);
        if (it == flags_.end()) return nullptr;
        // Moved out before the erase destroys the entry. The flag is answered unset: setting it is
        // the caller's part.
        auto flag = std::move(it->second);
        flags_.erase(it);
        return flag;
      }
      auto flag = std::make_shared<std::atomic<bool>>(false);
      auto [it, inserted] = flags_.try_emplace(id, flag);
      if (!inserted) {
        // Starting "a" twice sets the first listener's flag before the second takes its place, so
        // the first ends and the map never loses track of a running one.
        it->second->store(true);
        it->second = flag;
      }
      return flag;
    } catch (...) {
      // An operation that failed halfway leaves the map in doubt: refuse from now on.
      unusable_ = true;
      return nullptr;
    }
  }

  // Takes the id out only while it still holds `flag` (a later start may have replaced it).
  void forget(const std::string& id, const StopFlag& flag) {
    std::lock_guard lock(mutex_);
    if (unusable_) return;
    auto it = flags_.find(id);
    if (it != flags_.end() && it->second == flag) flags_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, StopFlag> flags_;
  bool unusable_ = false;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// Owns one descriptor and closes it on destruction; -1 means none. It can't be copied, since two
// owners would close the same number twice, the second time perhaps on a file opened since.
// release() hands the descriptor on without closing it.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Makes a blocking recv give up after `limit`, so that its caller gets to test the stop flag. The
// limit is split into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
void set_receive_limit(int fd, std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);  // a failure only slows the stop down
}

void emit_text(const NmeaListenerSettings& settings, std::string text) {
  if (!settings.app) return;
  try {
    settings.app->emit("nmea-data", nlohmann::json{{"id", settings.id}, {"text", std::move(text)}});
  } catch (...) {
    // A failed emission is ignored; the feed goes on.
  }
}

void emit_chunk(const NmeaListenerSettings& settings, std::string_view bytes) {
  emit_text(settings, common::decode_utf8_lossy(bytes));
}

// A connection to the first address of `host`:`port` within the limit, or -1.
int connect_first(const std::string& host, std::uint16_t port, std::chrono::milliseconds limit) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return -1;
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, ::freeaddrinfo);
  // Non-blocking, so connect returns at once and the poll below can bound the wait; a blocking
  // connect would last as long as the kernel chooses.
  int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
  if (fd < 0) return -1;
  // Closes the socket on each early return below; release() at the end passes it to the caller.
  Fd guard(fd);
  if (::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return -1;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return -1;
    // Poll reports that the connect has finished, not that it succeeded; SO_ERROR tells which.
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return -1;
  }
  // Blocking again, because the read loop relies on the receive timeout to pace it. A non-blocking
  // recv would return at once and spin.
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return -1;
  return guard.release();
}

// True when the attempt failed; false when it ended because the flag was set.
bool tcp_attempt(const NmeaListenerSettings& settings, const std::atomic<bool>& stop, const NmeaListenerTiming& timing,
                 char* buffer) {
  Fd socket(connect_first(settings.host, settings.port, timing.connect_limit));
  if (socket.get() < 0) return true;
  set_receive_limit(socket.get(), timing.read_limit);
  while (!stop.load()) {
    const ssize_t n = ::recv(socket.get(), buffer, read_size, 0);
    if (n < 0) {
      // A timeout or a signal is no failure: back to the loop's test of the flag.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return true;
    }
    if (n == 0) return true;  // the feed closed the connection
    emit_chunk(settings, std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  return false;
}

// Answers like tcp_attempt: true when the socket can't be made or bound, false once the flag is
// set. After the bind, receive errors don't end it. `told_of_excess` belongs to the caller, so the
// warning comes once per listener thread, however many attempts it makes. Text still in the batch
// when the flag is set is not sent.
bool udp_attempt(const NmeaListenerSettings& settings, const std::atomic<bool>& stop, const NmeaListenerTiming& timing,
                 char* buffer, bool& told_of_excess) {
  Fd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return true;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(settings.port);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return true;
  // Each datagram is decoded by itself and joined to the tick's text.
  std::string batch;
  std::chrono::steady_clock::time_point batch_start;
  const auto send_when_due = [&] {
    if (!batch.empty() && timing.now() >= batch_start + timing.tick) emit_text(settings, std::exchange(batch, {}));
  };
  while (!stop.load()) {
    send_when_due();
    // Waits at most a read's limit (so the flag is seen), and no longer than the tick's end.
    auto wait = timing.read_limit;
    if (!batch.empty()) {
      // Rounded up: with 0.4 ms left, rounding down would poll for 0 ms again and again until the
      // tick ends.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(batch_start + timing.tick - timing.now());
      // A tick already over gives a negative rest, which poll would take as waiting without end;
      // the clamp makes it 0.
      wait = std::clamp(left, std::chrono::milliseconds(0), timing.read_limit);
    }
    pollfd ready{socket.get(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) != 1) continue;
    // Poll can report a datagram that is then dropped, for instance for a bad checksum. This
    // socket has no receive timeout, so a plain recv could block past a stop.
    const ssize_t n = ::recv(socket.get(), buffer, read_size, MSG_DONTWAIT);
    if (n <= 0) continue;  // an error or an empty datagram
    // The tick may have ended during the poll. The old batch goes out first, so the new datagram
    // starts a fresh one with the full allowance.
    send_when_due();
    auto text = common::decode_utf8_lossy(std::string_view(buffer, static_cast<std::size_t>(n)));
    // Counts decoded bytes and drops whole datagrams: with 8,000 in the batch, one of 300 would
    // make 8,300 and is dropped, while a later one of 100 still fits.
    if (batch.size() + text.size() > timing.tick_bytes) {
      if (!told_of_excess) {
        told_of_excess = true;
        app_log(LogLevel::warn, fmt::format("nmea listener {}: more than {} bytes within {} ms on UDP port {}; "
                                            "dropping the excess",
                                            settings.id, timing.tick_bytes, timing.tick.count(), settings.port));
      }
      continue;
    }
    // The tick runs from the batch's first datagram, so a steady stream can't keep putting the
    // event off.
    if (batch.empty()) batch_start = timing.now();
    batch += text;
  }
  return false;
}

}  // namespace

StopFlag nmea_listener_registry(const std::string& id, bool start) {
  return registry().operate(id, start);
}

void nmea_listener(const NmeaListenerSettings& settings, const std::atomic<bool>& stop,
                   const NmeaListenerTiming& timing) {
  std::array<char, read_size> buffer;
  bool told_of_excess = false;
  while (!stop.load()) {
    const bool failed = settings.protocol == "udp" ? udp_attempt(settings, stop, timing, buffer.data(), told_of_excess)
                                                   : tcp_attempt(settings, stop, timing, buffer.data());
    if (stop.load()) return;
    if (!failed) continue;
    // Sleeping in steps keeps a stop quick: by default the flag is seen within about one second,
    // not five.
    for (int i = 0; i < timing.backoff_steps; ++i) {
      if (stop.load()) return;
      std::this_thread::sleep_for(timing.backoff_step);
    }
  }
}

std::expected<void, std::string> spawn_nmea_listener(NmeaListenerSettings settings, NmeaListenerTiming timing) {
  auto flag = nmea_listener_registry(settings.id, true);
  if (!flag) return std::unexpected(std::string("listener registry unavailable"));
  try {
    // The thread is detached and outlives this call, so it holds its own copies of the settings,
    // the timing and the shared flag.
    std::thread([settings, flag, timing] { nmea_listener(settings, *flag, timing); }).detach();
  } catch (const std::system_error& e) {
    // The id was registered for a thread that never ran: take it out again.
    flag->store(true);
    registry().forget(settings.id, flag);
    return std::unexpected(fmt::format("Could not start the NMEA listener: {}", e.code().message()));
  }
  return {};
}

// Nothing is registered until all four arguments have been read, so a bad call leaves a running
// listener with the same id alone.
Answer start_nmea_listener(const NativeCall& call) {
  const CallArgs args(call);
  auto id = args.text("id");
  if (!id) return std::unexpected(id.error());
  auto host = args.text("host");
  if (!host) return std::unexpected(host.error());
  auto port = args.u16("port");
  if (!port) return std::unexpected(port.error());
  auto protocol = args.text("protocol");
  if (!protocol) return std::unexpected(protocol.error());
  auto started = spawn_nmea_listener({call.app, std::move(*id), std::move(*host), *port, std::move(*protocol)});
  if (!started) return std::unexpected(started.error());
  return nullptr;
}

Answer stop_nmea_listener(const NativeCall& call) {
  auto id = CallArgs(call).text("id");
  if (!id) return std::unexpected(id.error());
  // An id that isn't registered is no error: the answer is null either way.
  if (auto flag = nmea_listener_registry(*id, false)) flag->store(true);
  return nullptr;
}

}  // namespace app::native
