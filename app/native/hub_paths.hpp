#pragma once

// Where the hub lives on this machine, as the app and its privileged helper both see it. Fixed
// by the build, never read from the environment: the helper runs with rights the caller lacks.

#include <filesystem>
#include <string_view>

namespace app::native {

// The hub's unit under the product's earlier name, cleared away by installation and removal.
inline constexpr std::string_view legacy_hub_unit = "MarrowfenHub.service";

struct HubPaths {
  std::filesystem::path program_data;  // <root>/var/lib/ovik, the hub's default state base
  std::filesystem::path product;       // <program_data>/Saltwhistler: configuration, log, program
  std::filesystem::path bin;           // <product>/bin
  std::filesystem::path program;       // <bin>/ovik-hub
  std::filesystem::path download;      // <bin>/ovik-hub.download, the new program until it is checked
  std::filesystem::path previous;      // <bin>/ovik-hub.prev, the old program until the new one is in place
  std::filesystem::path unit_dir;      // <root>/etc/systemd/system
  std::filesystem::path unit_file;     // <unit_dir>/SaltwhistlerHub.service
  std::filesystem::path legacy_unit_file;
};

// The paths below the build's install root.
HubPaths hub_paths();

}  // namespace app::native
