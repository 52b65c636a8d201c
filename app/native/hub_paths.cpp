/*
 * Builds the hub's paths from the install root, each extending a folder set before it, without
 * touching the disk.
 */
#include "app/native/hub_paths.hpp"

#include <string>

#include "app/native/built_in_settings.hpp"
#include "common/systemd_manager.hpp"

namespace app::native {

using common::hub_unit;

HubPaths hub_paths() {
  const std::filesystem::path root(hub_install_root().empty() ? std::string_view("/") : hub_install_root());
  HubPaths p;
  // The joined parts must stay relative: appending an absolute path would discard the root.
  p.program_data = root / "var/lib/ovik";
  p.product = p.program_data / "Saltwhistler";
  p.bin = p.product / "bin";
  p.program = p.bin / "ovik-hub";
  p.download = p.bin / "ovik-hub.download";
  p.previous = p.bin / "ovik-hub.prev";
  p.unit_dir = root / "etc/systemd/system";
  p.unit_file = p.unit_dir / std::string(hub_unit);
  p.legacy_unit_file = p.unit_dir / std::string(legacy_hub_unit);
  return p;
}

}  // namespace app::native
