#pragma once

// Where the hub keeps its state: the state base and the folders under it.

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/state_base.hpp"

namespace hub {

// The base used when neither SW_HUB_STATE_DIR nor ProgramData names one.
inline constexpr std::string_view fallback_state_base = common::fallback_state_base;

// The product folder under the base that holds hub.json and the default log folder.
inline constexpr std::string_view product_folder = "Saltwhistler";

// An environment variable naming a folder: set, valid UTF-8, trimmed of white space, non-empty and
// absolute. Anything else gives none, silently.
std::optional<std::filesystem::path> absolute_dir_from_env(const char* name);

// SW_HUB_STATE_DIR, else ProgramData as it stands, else the fallback.
std::filesystem::path state_base_dir();

std::filesystem::path product_dir(const std::filesystem::path& base);

}  // namespace hub
