#pragma once

// Semantic versions, as the app's own version and the releases its updater is offered are written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // the pre-release part, empty when none
  std::string build;  // build metadata, empty when none
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// "1.0.119", "2.1.0-rc.1+abc": the semantic version, or nothing when the text is not one.
std::optional<SemVer> parse_semver(std::string_view text);
// Precedence as semantic versioning orders it (build metadata ignored): <0, 0 or >0.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace app
