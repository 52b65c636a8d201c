#pragma once

// Whether a build's install root is one its tests may own (a folder of the test build), rather
// than the machine's root, below which no test may install or remove anything.

#include <filesystem>
#include <string_view>

namespace testing_support {

inline bool install_root_is_private(std::string_view root) {
  return !root.empty() && std::filesystem::path(root).lexically_normal() != "/";
}

}  // namespace testing_support
