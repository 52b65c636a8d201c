#include "common/connection_admission.hpp"

#include <array>
#include <tuple>
#include <unordered_map>

namespace common {

namespace {

namespace ip = boost::asio::ip;

using Counts = std::unordered_map<std::string_view, std::size_t>;

// The ranks of giving way: a higher one goes first; a busy connection never does.
constexpr int never = -1;

int give_way_rank(const OpenConnection& c, std::chrono::nanoseconds fresh_grace) {
  switch (c.state) {
    case ConnectionState::fresh:
      return c.idle >= fresh_grace ? 7 : 1;
    case ConnectionState::idle:
      return 6;
    case ConnectionState::receiving:
      return 5;
    case ConnectionState::sending:
      return 4;
    case ConnectionState::waiting:
      return 3;
    case ConnectionState::queued:
      return 2;
    case ConnectionState::busy:
      break;
  }
  return never;
}

bool outside(const Peer& p) {
  return p.place == PeerPlace::outside;
}

std::size_t count_of(const Counts& counts, std::string_view key) {
  const auto found = counts.find(key);
  return found == counts.end() ? 0 : found->second;
}

std::optional<std::size_t> block_share(const Peer& p, const AdmissionLimits& limits) {
  if (p.place != PeerPlace::lan) return std::nullopt;
  switch (p.kind) {
    case BlockKind::ipv4:
      return limits.per_ipv4_block;
    case BlockKind::ipv6:
      return limits.per_ipv6_block;
    case BlockKind::none:
      break;
  }
  return std::nullopt;
}

std::optional<std::size_t> peer_share(const Peer& p, const AdmissionLimits& limits) {
  return p.place == PeerPlace::this_machine ? limits.this_machine : std::optional(limits.per_peer);
}

}  // namespace

Peer describe_peer(const ip::address& address, PeerPlace place) {
  if (place == PeerPlace::this_machine) return {"this machine", "this machine", place, BlockKind::none};
  ip::address a = address;
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = ip::make_address_v4(ip::v4_mapped, a.to_v6());
  Peer p{a.to_string(), "", place, BlockKind::none};
  if (place == PeerPlace::outside) {
    // All of them share one bound, whatever their blocks.
    p.block = "outside the LAN";
  } else if (a.is_v4()) {
    auto bytes = a.to_v4().to_bytes();
    bytes[3] = 0;
    p.block = ip::address_v4(bytes).to_string() + "/24";
    p.kind = BlockKind::ipv4;
  } else {
    auto bytes = a.to_v6().to_bytes();
    for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
    p.block = ip::address_v6(bytes).to_string() + "/64";
    p.kind = BlockKind::ipv6;
  }
  return p;
}

AdmissionBound bound_met(const Holdings& held, const Peer& newcomer, const AdmissionLimits& limits) {
  if (const auto share = peer_share(newcomer, limits); share && held.peer >= *share) return AdmissionBound::per_peer;
  if (const auto share = block_share(newcomer, limits); share && held.block >= *share) return AdmissionBound::per_block;
  if (outside(newcomer) && held.outside >= limits.outside_lan) return AdmissionBound::outside_lan;
  if (held.total >= limits.total) return AdmissionBound::total;
  return AdmissionBound::none;
}

Admission admit_connection(std::span<const OpenConnection> open, const Peer& newcomer, const AdmissionLimits& limits) {
  Counts peers, blocks;
  Holdings held;
  held.total = open.size();
  for (const auto& c : open) {
    ++peers[c.peer.key];
    ++blocks[c.peer.block];
    if (outside(c.peer)) ++held.outside;
  }
  held.peer = count_of(peers, newcomer.key);
  held.block = count_of(blocks, newcomer.block);
  const auto bound = bound_met(held, newcomer, limits);
  if (bound == AdmissionBound::none) return {};

  const auto mine = [&](const OpenConnection& c) { return c.peer.key == newcomer.key; };
  // A peer may take a slot from another only when that one holds more than it does, or lies in a
  // heavier block.
  const auto heavier = [&](const OpenConnection& c) {
    return mine(c) || peers.at(c.peer.key) > held.peer || blocks.at(c.peer.block) > held.block;
  };
  const bool newcomer_outside = outside(newcomer);
  const auto allowed = [&](const OpenConnection& c) {
    switch (bound) {
      case AdmissionBound::per_peer:
        return mine(c);
      case AdmissionBound::per_block:
        return c.peer.block == newcomer.block && (mine(c) || peers.at(c.peer.key) > held.peer);
      case AdmissionBound::outside_lan:
        return outside(c.peer) && heavier(c);
      case AdmissionBound::total:
        // Peers outside the LAN give way to any other; one outside takes the slot of no peer but
        // one outside that holds more.
        return newcomer_outside ? outside(c.peer) && heavier(c) : outside(c.peer) || heavier(c);
      case AdmissionBound::none:
        break;
    }
    return false;
  };
  // The better of two to close: a larger key wins. At the total, the block holding the most goes
  // first, so that one device's many addresses give way before a peer of another block.
  const bool outside_first = bound == AdmissionBound::total && !newcomer_outside;
  const bool by_block = bound == AdmissionBound::total;
  const auto key = [&](const OpenConnection& c) {
    return std::make_tuple(outside_first && outside(c.peer), by_block ? blocks.at(c.peer.block) : 0,
                           peers.at(c.peer.key), give_way_rank(c, limits.fresh_grace), c.idle);
  };

  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < open.size(); ++i) {
    const auto& c = open[i];
    if (give_way_rank(c, limits.fresh_grace) == never || !allowed(c)) continue;
    if (!best || key(c) > key(open[*best])) best = i;
  }
  return Admission{best.has_value(), best, bound};
}

}  // namespace common
