#pragma once

// Who gets a connection slot of a server that alarms must always reach (the hub's API, the desktop
// app's webhook receiver). The slots are bounded, in total, per peer address on the LAN and for
// all peers outside the LAN together, so that no peer, nor many, can hold what a flood sensor
// needs. Every address of the server's own machine (all of 127.0.0.0/8, which any program there
// may bind) is one peer, "this machine", held to a share of its own only when the server sets
// one: the hub's neighbours (the app, the tray) may hold many long polls. When a new
// connection meets a bound, a connection that is only holding its slot (not yet or no longer
// sending a request, leaving its answer unread, or parked in a long poll) is closed to make room rather than the new one
// refused: one of the newcomer's own, one of a peer outside the LAN, or one of the peer holding
// the most, and never one of a peer that holds no more than the newcomer. A connection whose
// request is being handled or answered is never closed.
//
// The rule is pure: the server keeps the table of its open connections and applies the verdict.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace common {

// What an open connection is doing, in the order in which such connections give way.
enum class ConnectionState : std::uint8_t {
  fresh,      // accepted, and has not yet sent a whole request head
  idle,       // between two requests of a keep-alive connection
  receiving,  // its request's body is arriving
  sending,    // its request was served, and its answer waits for the peer to read it
  waiting,    // its handler waits for a change on the caller's behalf (a long poll)
  busy,       // its request is being handled or answered: never closed to make room
};

// Where a peer is.
enum class PeerPlace : std::uint8_t {
  this_machine,  // a loopback address
  lan,           // the local network
  outside,       // anywhere else
};

struct OpenConnection {
  std::string peer;  // the peer's address as text, compared exactly
  PeerPlace place = PeerPlace::lan;
  ConnectionState state = ConnectionState::fresh;
  std::chrono::milliseconds idle{0};  // how long it has been in that state
};

struct AdmissionLimits {
  std::size_t total = 256;       // open at once
  std::size_t per_peer = 64;     // of them, from one address not on this machine
  std::size_t outside_lan = 16;  // of them, from all addresses outside the LAN together
  // Of them, from this machine's addresses together; none: it is bounded by the total alone.
  std::optional<std::size_t> this_machine;
};

// The bound a new connection met, if any.
enum class AdmissionBound : std::uint8_t { none, per_peer, outside_lan, total };

struct Admission {
  bool admit = true;
  std::optional<std::size_t> evict;  // the index in the table of the connection to close first
  AdmissionBound bound = AdmissionBound::none;
};

// The verdict on a new connection from `peer`, given the connections open now. Among those that
// may give way, the one closed is the newcomer's own when its address holds its share, else one
// outside the LAN when the newcomer is not, else one of the peer holding the most; within that,
// the earliest state of the list above, then the one longest in it.
Admission admit_connection(std::span<const OpenConnection> open, std::string_view peer, PeerPlace place,
                           const AdmissionLimits& limits = {});

}  // namespace common
