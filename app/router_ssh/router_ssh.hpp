#pragma once

// Reaching a router over SSH: the check that the address the user typed is one of the local
// network, the client settings, trust on first use of the router's host key, and the connect that
// signs in as root with the router's admin password. Nothing is kept between calls but the host
// keys; every command opens its own connection and drops it when it ends.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "app/router_ssh/router_host_keys.hpp"
#include "app/router_ssh/router_turns.hpp"
#include "app/router_ssh/ssh_session_task.hpp"

namespace app::router_ssh {

// An IPv4 socket address of the local network, as the address check accepted it.
struct RouterSocketAddress {
  std::array<std::uint8_t, 4> address{};
  std::uint16_t port = 0;

  std::string address_text() const;
};

// Accepts `host` only as an IPv4 address in standard form on the boat's LAN
// (common/boat_lan.hpp); no name is ever resolved. Pure.
std::expected<RouterSocketAddress, std::string> check_router_lan_address(std::string_view host, std::uint16_t port);

// The port of a command that was given none.
inline constexpr std::uint16_t default_router_ssh_port = 22;

// The time limits of router connections, and of the router OS image's download before one.
struct RouterSshLimits {
  // The TCP connect, the identification exchange and the first key exchange together.
  std::chrono::milliseconds connect_time_limit{15000};
  // Nothing from the router and nothing asked of the connection for this long ends it.
  std::chrono::milliseconds inactivity_timeout{30000};
  std::chrono::milliseconds lockdown_inactivity_timeout{45000};
  // One command on the router, however busy, from its channel's opening to its end.
  std::chrono::milliseconds command_time_limit{600000};
  // The whole image download, from its connection to the last byte of the body.
  std::chrono::milliseconds download_time_limit{300000};
  // Waiting for the command before it at the same router to finish (router_turns.hpp).
  std::chrono::milliseconds turn_wait_limit{120000};
};

// What a command says when its turn at the router did not come within the limit.
std::string router_busy_text(std::string_view host);

// What the router connections of the app share: the run time their session tasks run on, the
// host-key record, the limits, and the turns commands take at each router (none taken without).
struct RouterSshContext {
  boost::asio::any_io_executor executor;
  std::shared_ptr<RouterHostKeys> host_keys;
  RouterSshLimits limits{};
  std::shared_ptr<RouterTurns> turns{};
};

// The client settings of one connection, built afresh for each.
SshClientConfig router_ssh_client_config(
    std::chrono::milliseconds inactivity_timeout,
    std::chrono::milliseconds command_time_limit = RouterSshLimits{}.command_time_limit);

// The app's handler of one connection: trusts the first host key seen at the router's address
// and port, the same key again later, and refuses any other.
class RouterSshHandler : public SshClientHandler {
 public:
  RouterSshHandler(RouterSocketAddress router, std::shared_ptr<RouterHostKeys> known_keys);
  std::expected<void, std::string> check_host_key(const SshHostKey& key) override;

 private:
  RouterSocketAddress router_;
  std::shared_ptr<RouterHostKeys> known_keys_;
};

namespace detail {
struct HeldTurn {
  std::optional<RouterTurns::Turn> turn;
};
}  // namespace detail

// One signed-in connection to one router, owned by one command; dropping it ends the connection
// and then lets the next command to the router in.
class RouterSshSession : private detail::HeldTurn, public SshSession {
 public:
  RouterSshSession(SshSession session, std::optional<RouterTurns::Turn> turn)
      : detail::HeldTurn{std::move(turn)}, SshSession(std::move(session)) {}
};

// Checks the address, connects within the time limit and signs in as root. `host` is used as
// sent (the texts quote it so); no port means 22, a given one is used unchanged (0 included).
boost::asio::awaitable<std::expected<RouterSshSession, std::string>> ssh_connect(RouterSshContext context,
                                                                                 std::string host,
                                                                                 std::optional<std::uint16_t> port,
                                                                                 std::string password);

// The same for the lockdown commands, whose long firewall reload waits silently: a port already
// resolved, and the lockdown inactivity time-out.
boost::asio::awaitable<std::expected<RouterSshSession, std::string>> lockdown_ssh_connect(RouterSshContext context,
                                                                                          std::string host,
                                                                                          std::uint16_t port,
                                                                                          std::string password);

}  // namespace app::router_ssh
