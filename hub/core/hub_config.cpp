#include "hub/core/hub_config.hpp"

namespace hub {

HubConfig load_hub_config(const std::filesystem::path&) {
  return HubConfig{};
}

}  // namespace hub
