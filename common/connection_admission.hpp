#pragma once

// Who gets a connection slot of a server that alarms must always reach (the hub's API, the desktop
// app's webhook receiver). The slots are bounded in total, per peer address, per address block on
// the LAN (an IPv4 /24, which the LAN's hosts share, and an IPv6 /64, which one device can fill
// with as many addresses as it likes) and for all peers outside the LAN together, so that no peer,
// nor many, can hold what a flood sensor needs. Every address of the server's own machine (all of
// 127.0.0.0/8, which any program there may bind) is one peer, "this machine", with a share of its
// own when the server sets one.
//
// When a new connection meets a bound, a connection that is only holding its slot is closed to
// make room rather than the new one refused: one of the newcomer's own, one of a peer outside the
// LAN, or one of the block, then the peer, holding the most; never one of a peer that holds no more
// than the newcomer in a block no heavier than the newcomer's. A connection whose request is being
// handled or answered is never closed. Among those that may give way, a connection that has been
// slow to send its first request head goes first, then keep-alives idle between requests (the
// one idle longest first, as nginx does), and a connection that has just been opened goes last:
// a sensor on Wi-Fi sends its head some milliseconds after connecting, and peers that only hold
// keep-alives must not take its place because it has not spoken yet.
//
// The rule is pure: the server keeps the table of its open connections and applies the verdict.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>

namespace common {

// What an open connection is doing.
enum class ConnectionState : std::uint8_t {
  fresh,      // accepted, and has not yet sent a whole request head
  idle,       // between two requests of a keep-alive connection
  receiving,  // its request's body is arriving
  sending,    // its request was served, and its answer waits for the peer to read it
  waiting,    // its handler waits for a change on the caller's behalf (a long poll)
  queued,     // its request waits for a handler: its caller has its share of them at work
  busy,       // its request is being handled or answered: never closed to make room
};

// Where a peer is.
enum class PeerPlace : std::uint8_t {
  this_machine,  // a loopback address
  lan,           // the local network
  outside,       // anywhere else
};

// Which kind of address block a LAN peer's address falls in, for the block's share.
enum class BlockKind : std::uint8_t { none, ipv4, ipv6 };

// A peer as the rule counts it: the key of its address (every address of this machine is one
// key) and the key of its address block.
struct Peer {
  std::string key;
  std::string block;
  PeerPlace place = PeerPlace::lan;
  BlockKind kind = BlockKind::none;
};

// The peer at `address`, which lies in `place`. A LAN address's block is its IPv4 /24 or its IPv6
// /64; an IPv4-mapped IPv6 address counts as its IPv4 address.
Peer describe_peer(const boost::asio::ip::address& address, PeerPlace place);

struct OpenConnection {
  Peer peer;
  ConnectionState state = ConnectionState::fresh;
  // How long it has been in that state, at the clock's own resolution: connections opened in one
  // millisecond still give way in the order they came.
  std::chrono::nanoseconds idle{0};
};

struct AdmissionLimits {
  std::size_t total = 2048;          // open at once
  std::size_t per_peer = 64;         // of them, from one address not on this machine
  std::size_t per_ipv4_block = 512;  // from one IPv4 /24 on the LAN
  std::size_t per_ipv6_block = 128;  // from one IPv6 /64 on the LAN
  std::size_t outside_lan = 16;      // from all addresses outside the LAN together
  // From this machine's addresses together; none: it is bounded by the total alone.
  std::optional<std::size_t> this_machine;
  // A connection that has not sent its first head this long after it opened is slow, and is the
  // first to give way; before that it is the last.
  std::chrono::milliseconds fresh_grace{1000};
};

// The bound a new connection met, if any.
enum class AdmissionBound : std::uint8_t { none, per_peer, per_block, outside_lan, total };

// What a newcomer's peer and its block hold now, and how many are open in all.
struct Holdings {
  std::size_t total = 0;
  std::size_t outside = 0;
  std::size_t peer = 0;
  std::size_t block = 0;
};

// The first bound that a new connection from `newcomer` meets, given what is held.
AdmissionBound bound_met(const Holdings& held, const Peer& newcomer, const AdmissionLimits& limits);

struct Admission {
  bool admit = true;
  std::optional<std::size_t> evict;  // the index in the table of the connection to close first
  AdmissionBound bound = AdmissionBound::none;
};

// The verdict on a new connection from `newcomer`, given the connections open now.
Admission admit_connection(std::span<const OpenConnection> open, const Peer& newcomer,
                           const AdmissionLimits& limits = {});

}  // namespace common
