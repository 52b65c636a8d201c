#include "common/connection_admission.hpp"

#include <tuple>
#include <unordered_map>

namespace common {

namespace {

using Counts = std::unordered_map<std::string_view, std::size_t>;

// Whom a connection counts for: its address, or this machine for all of its addresses.
constexpr std::string_view this_machine_key = "this machine";

std::string_view peer_key(std::string_view peer, PeerPlace place) {
  return place == PeerPlace::this_machine ? this_machine_key : peer;
}

std::string_view peer_key(const OpenConnection& c) {
  return peer_key(c.peer, c.place);
}

bool outside(const OpenConnection& c) {
  return c.place == PeerPlace::outside;
}

bool may_give_way(const OpenConnection& c) {
  return c.state != ConnectionState::busy;
}

// The better of two connections to close: a larger key wins.
auto give_way_key(const OpenConnection& c, std::size_t peer_count, bool outside_first) {
  return std::make_tuple(outside_first && outside(c), peer_count, -static_cast<int>(c.state), c.idle);
}

// The connection to close among those `allowed`, or none.
template <typename Allowed>
std::optional<std::size_t> pick(std::span<const OpenConnection> open, const Counts& counts, bool outside_first,
                                Allowed allowed) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < open.size(); ++i) {
    const auto& c = open[i];
    if (!may_give_way(c) || !allowed(c)) continue;
    if (!best || give_way_key(c, counts.at(peer_key(c)), outside_first) >
                     give_way_key(open[*best], counts.at(peer_key(open[*best])), outside_first)) {
      best = i;
    }
  }
  return best;
}

Admission verdict(std::optional<std::size_t> victim, AdmissionBound bound) {
  return Admission{victim.has_value(), victim, bound};
}

}  // namespace

Admission admit_connection(std::span<const OpenConnection> open, std::string_view peer, PeerPlace place,
                           const AdmissionLimits& limits) {
  Counts counts;
  std::size_t from_outside = 0;
  for (const auto& c : open) {
    ++counts[peer_key(c)];
    if (outside(c)) ++from_outside;
  }
  const bool newcomer_outside = place == PeerPlace::outside;
  const auto key = peer_key(peer, place);
  const auto found = counts.find(key);
  const std::size_t own = found == counts.end() ? 0 : found->second;
  const auto mine = [&](const OpenConnection& c) { return peer_key(c) == key; };
  // A peer may take a slot from another only when that one holds more than it does.
  const auto heavier = [&](const OpenConnection& c) { return mine(c) || counts.at(peer_key(c)) > own; };

  const auto share = place == PeerPlace::this_machine ? limits.this_machine : std::optional(limits.per_peer);
  if (share && own >= *share) return verdict(pick(open, counts, false, mine), AdmissionBound::per_peer);
  if (newcomer_outside && from_outside >= limits.outside_lan) {
    return verdict(pick(open, counts, false, [&](const OpenConnection& c) { return outside(c) && heavier(c); }),
                   AdmissionBound::outside_lan);
  }
  if (open.size() >= limits.total) {
    // Peers outside the LAN give way to any other; one outside takes the slot of no peer but one
    // outside that holds more.
    const auto allowed = [&](const OpenConnection& c) {
      return newcomer_outside ? outside(c) && heavier(c) : outside(c) || heavier(c);
    };
    return verdict(pick(open, counts, !newcomer_outside, allowed), AdmissionBound::total);
  }
  return Admission{};
}

}  // namespace common
