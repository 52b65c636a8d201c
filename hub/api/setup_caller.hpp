#pragma once

// Who may claim an unclaimed hub, and when: the rules of the setup window, free of sockets and
// clocks so that every case can be tried directly.
//
// An unclaimed hub can be claimed from the computer it runs on at any time, and from a device on
// one of its own /24 networks during the first 900 s after the hub started.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "hub/core/hub_config.hpp"
#include "hub/core/peer_log_limit.hpp"

namespace hub {

inline constexpr std::chrono::seconds setup_window{900};

// Why the setup gate refuses a caller; the enumerator's name is its text in the log line.
// ForeignOrigin: a web page served by anything but the hub itself.
enum class SetupRefusal { OffNetwork, WindowClosed, ForeignOrigin };

std::string_view setup_refusal_name(SetupRefusal refusal);

// The sentence the caller is sent with the 403.
std::string_view setup_refusal_sentence(SetupRefusal refusal);

// None: the caller is accepted.
using SetupVerdict = std::optional<SetupRefusal>;

// Loopback (127.0.0.0/8, ::1) is accepted whatever the time; an IPv4 caller on the /24 of one of
// the hub's LAN addresses is accepted while `elapsed` is at most `window` and told WindowClosed
// after; every other caller is OffNetwork (an IPv4-mapped IPv6 caller is judged by its IPv4
// address, without the loopback shortcut).
SetupVerdict check_setup_caller(const boost::asio::ip::address& caller, std::span<const std::string> lan_addresses,
                                std::chrono::nanoseconds elapsed, std::chrono::nanoseconds window);

// Whether an Origin header value names the hub itself: http://127.0.0.1:PORT,
// http://localhost:PORT, http://<one of the hub's LAN addresses>:PORT, or the computer's own host
// name with or without ".local" (names compared without regard to ASCII case; the port may be
// left out when it is 80). A web page anywhere else must not be able to claim the hub through a
// visitor's browser, which is what a present Origin header of any other value means.
bool origin_names_hub(std::string_view origin, std::uint16_t port, std::span<const std::string> lan_addresses,
                      std::string_view host_name);

// Everything the gate looks at for one identity or bootstrap call.
struct SetupCall {
  std::filesystem::path state_base;
  boost::asio::ip::address peer;
  std::optional<std::string> origin;  // the request's Origin header, when it has one
  std::vector<std::string> lan_addresses;
  std::chrono::nanoseconds elapsed{};  // since the hub's context was built
  std::string host_name;               // the computer's own, as gethostname gives it; may be empty
  // Where the gate's lines go, held to a few a minute per caller (any peer can call it); none
  // writes each one.
  PeerLogLimit* peer_lines = nullptr;
};

// The answer that takes the place of the request when the gate refuses it.
struct SetupStop {
  std::uint16_t status = 0;
  std::string sentence;
  bool operator==(const SetupStop&) const = default;
};

inline constexpr std::string_view already_set_up_sentence = "this hub is already set up; rotate its credential instead";

// Whether the configuration counts as claimed (a vessel id or a cloud credential).
bool hub_is_claimed(const HubConfig& config);

// The gate: a foreign Origin (judged against the http_port of hub.json), a damaged hub.json, a
// claimed hub, then the caller rule; none when the request is admitted. Logs refusals by origin
// or caller and accepted LAN callers.
std::optional<SetupStop> check_setup_call(const SetupCall& call);

}  // namespace hub
