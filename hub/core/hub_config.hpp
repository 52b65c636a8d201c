#pragma once

// hub.json: the hub's whole configuration.

#include <cstdint>
#include <filesystem>
#include <string>

namespace hub {

struct HubConfig {
  std::string token;
  std::uint16_t http_port = 8722;
};

// The configuration; defaults when the file is absent.
HubConfig load_hub_config(const std::filesystem::path& base);

}  // namespace hub
