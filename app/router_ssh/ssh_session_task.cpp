#include "app/router_ssh/ssh_session_task.hpp"

#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "app/router_ssh/ssh_session_core.hpp"

// The handles the app's tasks hold on a session task, and the road of their requests to its
// strand and of the answers back.

namespace app::router_ssh {

namespace asio = boost::asio;

// Held by the session's handle and each of its channels; the last one gone ends the task.
class SshSessionOwner {
 public:
  explicit SshSessionOwner(std::shared_ptr<SshSessionCore> core) : core_(std::move(core)) {}
  ~SshSessionOwner() {
    auto core = core_;
    asio::post(core->strand(), [core] { core->release(); });
  }
  SshSessionOwner(const SshSessionOwner&) = delete;
  SshSessionOwner& operator=(const SshSessionOwner&) = delete;

  const std::shared_ptr<SshSessionCore>& core() const { return core_; }

 private:
  std::shared_ptr<SshSessionCore> core_;
};

namespace {

// Hands `start(core, done)` to the session's strand; the awaitable resumes with `done`'s value.
// Not a coroutine, nor are the requests that call it with a lambda: g++ 12 copies a lambda written
// inside a co_await expression bitwise, and the strings it captured are then freed twice.
template <class T, class Start>
asio::awaitable<T> ask(std::shared_ptr<SshSessionCore> core, Start start) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(
      [](auto handler, std::shared_ptr<SshSessionCore> core, Start start) {
        auto strand = core->strand();
        asio::post(strand, [core = std::move(core), start = std::move(start),
                            done = Done<T>(std::move(handler))]() mutable { start(*core, std::move(done)); });
      },
      asio::use_awaitable, std::move(core), std::move(start));
}

}  // namespace

SshChannel::SshChannel(std::shared_ptr<SshSessionOwner> owner, std::uint32_t id) : owner_(std::move(owner)), id_(id) {}
SshChannel::SshChannel(SshChannel&&) noexcept = default;
SshChannel& SshChannel::operator=(SshChannel&&) noexcept = default;

SshChannel::~SshChannel() {
  if (!owner_) return;
  auto core = owner_->core();
  asio::post(core->strand(), [core, id = id_] { core->release_channel(id); });
}

asio::awaitable<std::expected<void, std::string>> SshChannel::exec(std::string command) {
  return ask<std::expected<void, std::string>>(
      owner_->core(), [id = id_, command = std::move(command)](SshSessionCore& core, auto done) {
        core.exec(id, command, std::move(done));
      });
}

asio::awaitable<std::expected<SshWriteProgress, std::string>> SshChannel::write_some(std::string_view bytes) {
  return ask<std::expected<SshWriteProgress, std::string>>(
      owner_->core(),
      [id = id_, bytes](SshSessionCore& core, auto done) { core.write_some(id, bytes, std::move(done)); });
}

asio::awaitable<std::expected<void, std::string>> SshChannel::send_eof() {
  return ask<std::expected<void, std::string>>(
      owner_->core(), [id = id_](SshSessionCore& core, auto done) { core.send_eof(id, std::move(done)); });
}

asio::awaitable<bool> SshChannel::ran_out_of_time() {
  return ask<bool>(owner_->core(),
                   [id = id_](SshSessionCore& core, auto done) { core.ran_out_of_time(id, std::move(done)); });
}

asio::awaitable<std::optional<std::string>> SshChannel::next_data() {
  return ask<std::optional<std::string>>(
      owner_->core(), [id = id_](SshSessionCore& core, auto done) { core.next_data(id, std::move(done)); });
}

SshSession::SshSession(std::shared_ptr<SshSessionOwner> owner) : owner_(std::move(owner)) {}
SshSession::SshSession(SshSession&&) noexcept = default;
SshSession& SshSession::operator=(SshSession&&) noexcept = default;
SshSession::~SshSession() = default;

asio::awaitable<std::expected<SshSession, SshConnectError>> SshSession::connect(
    asio::any_io_executor executor, asio::ip::tcp::endpoint router, SshClientConfig config,
    std::unique_ptr<SshClientHandler> handler, std::chrono::milliseconds time_limit) {
  auto core =
      std::make_shared<SshSessionCore>(executor, router.address().to_string(), std::move(config), std::move(handler));
  // Owned from the start, so that a connect given up on ends the task.
  auto owner = std::make_shared<SshSessionOwner>(core);
  // Named first: g++ 12 copies a lambda written inside a co_await expression bitwise.
  auto start = [router, time_limit](SshSessionCore& c, auto done) { c.start(router, time_limit, std::move(done)); };
  auto connected = co_await ask<std::expected<void, SshConnectError>>(core, std::move(start));
  if (!connected) co_return std::unexpected(connected.error());
  co_return SshSession(std::move(owner));
}

asio::awaitable<SignInResult> SshSession::sign_in_password(std::string user, std::string password) {
  return ask<SignInResult>(owner_->core(), [user = std::move(user), password = std::move(password)](
                                               SshSessionCore& core, auto done) mutable {
    core.sign_in(std::move(user), std::move(password), std::move(done));
  });
}

asio::awaitable<std::expected<SshChannel, std::string>> SshSession::open_session_channel() {
  auto open = [](SshSessionCore& core, auto done) { core.open_channel(std::move(done)); };
  auto opened = co_await ask<std::expected<std::uint32_t, std::string>>(owner_->core(), std::move(open));
  if (!opened) co_return std::unexpected(opened.error());
  co_return SshChannel(owner_, *opened);
}

}  // namespace app::router_ssh
