/*
 * Turns a typed host, port and password into a signed-in root session, or into a sentence for the
 * user. Both public connects pick an inactivity limit and share one coroutine, which checks the
 * address, waits for the router's turn, connects and signs in, in that order. The host key is
 * judged through the handler while connecting, so a mismatch comes back as a connect error before
 * the password is handed over. The turn taken on the way moves into the session on success and is
 * given back on failure.
 */
#include "app/router_ssh/router_ssh.hpp"

#include <arpa/inet.h>

#include <utility>

#include <fmt/format.h>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "common/boat_lan.hpp"

namespace app::router_ssh {
namespace {

// Exactly four decimal numbers 0..255 joined by dots, without leading zeros (a lone 0 is one).
std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text) {
  std::array<std::uint8_t, 4> bytes{};
  std::size_t at = 0;
  for (std::size_t part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    const std::size_t first = at;
    unsigned value = 0;
    // Stopping after three digits keeps the value at 999 or less. A fourth digit then fails the
    // dot or end check: "1921.1.1.1" reads 192 and finds '1' where a dot must be.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 3) {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
    }
    const std::size_t digits = at - first;
    // The three tests refuse an empty part ("1..2.3"), a part such as 256, and a leading zero
    // ("01"), while a lone "0" passes.
    if (digits == 0 || value > 255 || (digits > 1 && text[first] == '0')) return std::nullopt;
    bytes[part] = static_cast<std::uint8_t>(value);
  }
  // Anything after the fourth number refuses the whole text, even a trailing space or a ":22".
  if (at != text.size()) return std::nullopt;
  return bytes;
}

bool is_ipv6(std::string_view text) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  unsigned char bytes[16];
  return ::inet_pton(AF_INET6, copy.c_str(), bytes) == 1;
}

constexpr std::string_view refused_password =
    "The router refused the admin password over SSH — check the password, and that SSH access is enabled on the LAN.";

// The parameters are taken by value because the coroutine outlives the call that made it, and
// references could dangle while it is suspended.
boost::asio::awaitable<std::expected<RouterSshSession, std::string>> connect_and_sign_in(
    RouterSshContext context, std::string host, std::uint16_t port, std::string password,
    std::chrono::milliseconds inactivity_timeout) {
  // Checked first, so that a refused address neither waits for a turn nor opens a connection.
  auto router = check_router_lan_address(host, port);
  if (!router) co_return std::unexpected(router.error());

  // Another command at this router goes first; the time limit of the connect starts after it.
  std::optional<RouterTurns::Turn> turn;
  if (context.turns) {
    // The turn is keyed by address without the port, so commands to ports 22 and 2222 of one
    // router wait for each other.
    turn = co_await context.turns->take(router->address_text(), context.limits.turn_wait_limit);
    if (!turn) co_return std::unexpected(router_busy_text(host));
  }

  // Built from the checked bytes, not from the host text, so the address connected to is the one
  // that passed the LAN check.
  const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::address_v4(router->address), router->port);
  auto config = router_ssh_client_config(inactivity_timeout, context.limits.command_time_limit);
  auto handler = std::make_unique<RouterSshHandler>(*router, context.host_keys);
  auto session = co_await SshSession::connect(context.executor, endpoint, std::move(config), std::move(handler),
                                              context.limits.connect_time_limit);
  if (!session) {
    if (session.error().timed_out) {
      co_return std::unexpected(fmt::format("Timed out connecting to {} — is SSH enabled on the router?", host));
    }
    co_return std::unexpected(
        fmt::format("Could not open an SSH connection to {}: {}", host, session.error().description));
  }

  // The password is moved out here, so this function has none left for a second attempt.
  const auto signed_in = co_await session->sign_in_password("root", std::move(password));
  if (signed_in.outcome == SignInOutcome::success) co_return RouterSshSession(std::move(*session), std::move(turn));
  // The connection goes before the answer does.
  session = std::unexpected(SshConnectError{});
  // This outcome is reported with its own description; every other failed outcome becomes the
  // refused-password sentence.
  if (signed_in.outcome == SignInOutcome::not_handed) {
    co_return std::unexpected(fmt::format("SSH sign-in failed: {}", signed_in.description));
  }
  co_return std::unexpected(std::string(refused_password));
}

}  // namespace

std::string router_busy_text(std::string_view host) {
  return fmt::format("Another command is still working on the router at {} — try again when it has finished.", host);
}

// Each address has just one spelling here, which matters because the text is the key for both the
// turns and the recorded host keys.
std::string RouterSocketAddress::address_text() const {
  return fmt::format("{}.{}.{}.{}", address[0], address[1], address[2], address[3]);
}

std::expected<RouterSocketAddress, std::string> check_router_lan_address(std::string_view host, std::uint16_t port) {
  const auto ipv4 = parse_ipv4(host);
  if (!ipv4) {
    if (is_ipv6(host)) return std::unexpected(std::string("IPv6 routers are not supported for agent install"));
    return std::unexpected(fmt::format("{} is not an IP address — enter the router's LAN address", host));
  }
  if (!common::is_boat_lan_address(boost::asio::ip::address_v4(*ipv4)))
    return std::unexpected(fmt::format("{} is not a LAN address — refusing to connect", host));
  // The port passes unchecked, so 0 is accepted here and fails only at the connect.
  return RouterSocketAddress{*ipv4, port};
}

SshClientConfig router_ssh_client_config(std::chrono::milliseconds inactivity_timeout,
                                         std::chrono::milliseconds command_time_limit) {
  SshClientConfig config;
  // libssh lacks mlkem768x25519-sha256, diffie-hellman-group17-sha512 and -group15-sha512; the
  // rest keep their order. It adds ext-info-c and the strict key exchange marker itself.
  config.key_exchange =
      "curve25519-sha256,curve25519-sha256@libssh.org,diffie-hellman-group-exchange-sha256,"
      "diffie-hellman-group18-sha512,diffie-hellman-group16-sha512,diffie-hellman-group14-sha256";
  // In SSH the client's order decides, so ssh-rsa, last in the list, is used only when the router
  // offers none of the others.
  config.host_key_algorithms =
      "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,rsa-sha2-512,rsa-sha2-256,ssh-rsa";
  config.ciphers = "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr";
  config.macs = "hmac-sha2-512-etm@openssh.com,hmac-sha2-256-etm@openssh.com,hmac-sha2-512,hmac-sha2-256";
  // With "none" first, traffic is compressed only if the router does not accept it uncompressed.
  config.compression = "none,zlib,zlib@openssh.com";
  config.rekey_bytes = 1073741824;
  config.rekey_time = std::chrono::seconds(3600);
  // libssh 0.10 has no setting for the window it offers the router: it opens each channel with
  // its own window, and its packets stay within 32768 bytes.
  config.channel_buffer = 100;
  config.inactivity_timeout = inactivity_timeout;
  // The command limit is set per channel, so it does not bound the connection as a whole.
  config.channel_time_limit = command_time_limit;
  return config;
}

RouterSshHandler::RouterSshHandler(RouterSocketAddress router, std::shared_ptr<RouterHostKeys> known_keys)
    : router_(router), known_keys_(std::move(known_keys)) {}

std::expected<void, std::string> RouterSshHandler::check_host_key(const SshHostKey& key) {
  const std::string address = router_.address_text();
  // Without a record nothing can be compared, so the key is refused rather than accepted
  // unchecked.
  if (!known_keys_) return std::unexpected(std::string("the router's host key could not be checked"));
  auto match = known_keys_->check_and_record(address, router_.port, key);
  if (!match) return std::unexpected(fmt::format("the router's host key could not be checked: {}", match.error()));
  // Both a key just recorded on first use and one equal to the record are accepted; the call above
  // has already done the recording.
  if (*match != RouterHostKeys::Match::different) return {};
  // Both keys, as fingerprints a person can compare with what the router shows, and the way out
  // when the change is expected.
  std::string held = "another key";
  // This second lookup serves only the message. If it fails or finds no entry, the text says
  // "another key" and the refusal stands.
  if (auto entry = known_keys_->recorded(address, router_.port); entry && *entry) held = shown_host_key(**entry);
  return std::unexpected(fmt::format(
      "the router's host key ({}) does not match the key recorded for {} port {} ({}) — if the router was reset "
      "or re-flashed, forget the recorded key and try again",
      shown_host_key(key), address, router_.port, held));
}

boost::asio::awaitable<std::expected<RouterSshSession, std::string>> ssh_connect(RouterSshContext context,
                                                                                 std::string host,
                                                                                 std::optional<std::uint16_t> port,
                                                                                 std::string password) {
  // Read before the context is moved, since the order in which the call's arguments are
  // initialised is unspecified. This function is no coroutine itself: it hands back the inner
  // awaitable, and nothing runs, not even the address check, until that is awaited.
  const auto inactivity = context.limits.inactivity_timeout;
  return connect_and_sign_in(std::move(context), std::move(host), port.value_or(default_router_ssh_port),
                             std::move(password), inactivity);
}

boost::asio::awaitable<std::expected<RouterSshSession, std::string>> lockdown_ssh_connect(RouterSshContext context,
                                                                                          std::string host,
                                                                                          std::uint16_t port,
                                                                                          std::string password) {
  // By default this allows 45 seconds of silence instead of 30; the connect and command limits
  // stay those of an ordinary connection.
  const auto inactivity = context.limits.lockdown_inactivity_timeout;
  return connect_and_sign_in(std::move(context), std::move(host), port, std::move(password), inactivity);
}

}  // namespace app::router_ssh
