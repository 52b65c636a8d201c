/*
 * Decides whether a call to set up the hub may proceed, and words the refusal if not.
 * check_setup_call reads the configuration once and then tests the page origin, damage to the
 * file, an existing claim, and lastly the caller's address and the time elapsed; the first test to
 * fail ends the call. In both check functions an empty result means accepted. The functions keep
 * no state of their own: addresses, times and the log collector come in with the call.
 */
#include "hub/api/setup_caller.hpp"

#include <fmt/format.h>

#include "common/boat_lan.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/text.hpp"
#include "hub/net/lan_addresses.hpp"

namespace hub {
namespace {

constexpr PeerLineKind refused_setup_calls{"setup: ", "refused call(s)"};
constexpr PeerLineKind accepted_setup_calls{"setup: ", "accepted LAN call(s)"};

}  // namespace

// Without a default label a compiler can warn about an enumerator that has no case; the return
// after the switch covers values outside the enumeration.
std::string_view setup_refusal_name(SetupRefusal refusal) {
  switch (refusal) {
    case SetupRefusal::OffNetwork:
      return "OffNetwork";
    case SetupRefusal::WindowClosed:
      return "WindowClosed";
    case SetupRefusal::ForeignOrigin:
      return "ForeignOrigin";
  }
  return "OffNetwork";
}

std::string_view setup_refusal_sentence(SetupRefusal refusal) {
  switch (refusal) {
    case SetupRefusal::OffNetwork:
      return "this hub can only be set up from the computer it runs on, or from a device on the same local network";
    case SetupRefusal::WindowClosed:
      // The 15 minutes are written out here and not derived from setup_window, so the two have to
      // be changed together.
      return "this hub's setup window has closed — restart the hub service to open it again, then set the hub up "
             "within 15 minutes";
    case SetupRefusal::ForeignOrigin:
      return "this hub can only be set up from its own pages or the Saltwhistler app, not from a web page of "
             "another site";
  }
  return {};
}

SetupVerdict check_setup_caller(const boost::asio::ip::address& caller, std::span<const std::string> lan_addresses,
                                std::chrono::nanoseconds elapsed, std::chrono::nanoseconds window) {
  boost::asio::ip::address_v4 v4;
  if (caller.is_v6()) {
    const auto v6 = caller.to_v6();
    // Loopback callers are accepted before the window is looked at, so setup from the hub's own
    // computer has no time limit.
    if (v6 == boost::asio::ip::address_v6::loopback()) return std::nullopt;
    if (!v6.is_v4_mapped()) return SetupRefusal::OffNetwork;
    v4 = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6);
  } else {
    v4 = caller.to_v4();
    if ((v4.to_uint() >> 24) == 127) return std::nullopt;
  }
  // A mapped 127.x address lands here and has no prefix, so it is OffNetwork.
  const auto prefix = ipv4_prefix24(v4.to_string());
  if (!prefix) return SetupRefusal::OffNetwork;
  for (const auto& lan : lan_addresses) {
    // prefix holds a value here, so a LAN entry that yields none cannot match.
    if (ipv4_prefix24(lan) == prefix) {
      // Tested only after a network match, so a caller from elsewhere gets OffNetwork even when
      // the window has closed. An elapsed time equal to the window still passes.
      if (elapsed > window) return SetupRefusal::WindowClosed;
      return std::nullopt;
    }
  }
  return SetupRefusal::OffNetwork;
}

bool origin_names_hub(std::string_view origin, std::uint16_t port, std::span<const std::string> lan_addresses,
                      std::string_view host_name) {
  constexpr std::string_view scheme = "http://";
  if (origin.size() < scheme.size() || !ascii_iequal(origin.substr(0, scheme.size()), scheme)) {
    return false;
  }
  std::string_view host = origin.substr(scheme.size());
  const std::string port_suffix = fmt::format(":{}", port);
  if (host.size() > port_suffix.size() && host.ends_with(port_suffix)) {
    host.remove_suffix(port_suffix.size());
  } else if (port != 80 || host.find(':') != std::string_view::npos) {
    return false;
  }
  if (host == "127.0.0.1" || ascii_iequal(host, "localhost")) return true;
  for (const auto& lan : lan_addresses) {
    if (host == lan) return true;
  }
  if (!host_name.empty()) {
    // A page opened as http://<name>:PORT or through mDNS as http://<name>.local:PORT.
    constexpr std::string_view mdns = ".local";
    if (ascii_iequal(host, host_name)) return true;
    // The exact length, for example 3 + 6 for "hub.local", keeps both substr calls in range and
    // rules out extra text between name and suffix.
    if (host.size() == host_name.size() + mdns.size() && ascii_iequal(host.substr(0, host_name.size()), host_name) &&
        ascii_iequal(host.substr(host_name.size()), mdns)) {
      return true;
    }
  }
  return false;
}

// Either value alone is enough to count as claimed.
bool hub_is_claimed(const HubConfig& config) {
  return !config.vid.empty() || !config.token.empty();
}

std::optional<SetupStop> check_setup_call(const SetupCall& call) {
  const auto log = [&](const PeerLineKind& kind, const std::string& line) {
    if (call.peer_lines == nullptr) {
      log_line(line);
    } else {
      call.peer_lines->note(kind, peer_sender(call.peer), line);
    }
  };
  // Refusals made here are logged and answer 403; the 409 stops below return without a log line.
  const auto refuse = [&](SetupRefusal refusal) {
    const auto sentence = setup_refusal_sentence(refusal);
    log(refused_setup_calls,
        fmt::format("setup: refused {} from {} ({})", call.peer.to_string(), sentence, setup_refusal_name(refusal)));
    return SetupStop{403, std::string(sentence)};
  };
  // One read serves every step, so they all judge the same file.
  const ConfigFileRead read = read_hub_config_file(call.state_base);
  const auto* loaded = std::get_if<HubConfig>(&read);
  // Without a loaded record the defaults stand in, and their http_port serves the origin test. A
  // damaged file is stopped before the claim test could take those defaults for an unclaimed hub.
  const HubConfig config = loaded != nullptr ? *loaded : HubConfig{};
  // First, so that a foreign page learns nothing about the hub's state either.
  if (call.origin && !origin_names_hub(*call.origin, config.http_port, call.lan_addresses, call.host_name)) {
    return refuse(SetupRefusal::ForeignOrigin);
  }
  if (const auto* damage = config_damage(read)) {
    return SetupStop{409, fmt::format("this hub's configuration is damaged and must be repaired or removed first: {}",
                                      damage->text)};
  }
  if (hub_is_claimed(config)) return SetupStop{409, std::string(already_set_up_sentence)};
  if (const auto refusal = check_setup_caller(call.peer, call.lan_addresses, call.elapsed, setup_window)) {
    return refuse(*refusal);
  }
  // Accepted loopback calls are not logged.
  if (!common::is_loopback_address(call.peer)) {
    log(accepted_setup_calls,
        fmt::format("setup: LAN setup call from {} accepted (claim window open)", call.peer.to_string()));
  }
  return std::nullopt;
}

}  // namespace hub
