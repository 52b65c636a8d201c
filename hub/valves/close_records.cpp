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
  return "manual";
}

}  // namespace hub
