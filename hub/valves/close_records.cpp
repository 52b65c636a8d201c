/*
 * Turns a close's kind into text and back, with the switch as the one source of the names.
 */
#include "hub/valves/close_records.hpp"

namespace hub {

std::string_view close_kind_name(CloseKind kind) {
  switch (kind) {
    case CloseKind::flood:
      return "flood";
    case CloseKind::volume_cap:
      return "volume_cap";
    case CloseKind::manual:
      return "manual";
  }
  // Reached only by a value outside the enumerators.
  return "manual";
}

std::optional<CloseKind> close_kind_of(std::string_view name) {
  // A kind left out of this list has a name that reads back as none.
  for (const CloseKind kind : {CloseKind::flood, CloseKind::volume_cap, CloseKind::manual}) {
    if (close_kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

}  // namespace hub
