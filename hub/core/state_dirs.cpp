/*
 * Both variables are read afresh on each call and nothing is cached, so a change to the
 * environment shows in the next state_base_dir call.
 */
#include "hub/core/state_dirs.hpp"

#include <cstdlib>
#include <string>

#include "common/utf8_text.hpp"
#include "hub/core/text.hpp"

namespace hub {

std::optional<std::filesystem::path> absolute_dir_from_env(const char* name) {
  const char* raw = std::getenv(name);
  // The null test comes first because the checks after it read the text.
  if (raw == nullptr || !common::is_valid_utf8(raw)) return std::nullopt;
  const std::string_view trimmed = trim_unicode(raw);
  if (trimmed.empty() || trimmed.front() != '/') return std::nullopt;
  return std::filesystem::path(std::string(trimmed));
}

std::filesystem::path state_base_dir() {
  if (auto dir = absolute_dir_from_env("SW_HUB_STATE_DIR")) return *dir;
  const char* program_data = std::getenv("ProgramData");
  // An empty value counts as unset and leads to the fallback.
  if (program_data != nullptr && *program_data != '\0' && common::is_valid_utf8(program_data)) {
    return std::filesystem::path(program_data);
  }
  return std::filesystem::path(std::string(fallback_state_base));
}

std::filesystem::path product_dir(const std::filesystem::path& base) {
  return base / product_folder;
}

}  // namespace hub
