#pragma once

// Installs the newest hub: the release's checksum list, trusted only with the updater key's
// signature, the program checked against it, then handed to the privileged helper, which checks
// it again, puts it in place and registers the hub's unit.

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

#include "app/base/native_call.hpp"

namespace app::native {

inline constexpr std::size_t checksum_list_cap = 1'048'576;  // 1 MiB
inline constexpr std::size_t signature_cap = 65'536;         // 64 KiB
inline constexpr std::size_t hub_program_cap = 268'435'456;  // 256 MiB
inline constexpr std::chrono::seconds small_file_time_limit{20};
// A program of some megabytes over a boat's slow link takes a while.
inline constexpr std::chrono::minutes hub_program_time_limit{10};

struct ReleaseSource {
  std::string base;  // files are fetched as <base>/<name>
  std::string asset;
  std::string updater_key;
};

ReleaseSource built_in_release_source();

// The success text, or "Could not install the hub: {detail}". Nothing is changed on this
// machine unless every check passed.
std::expected<std::string, std::string> install_hub(const ReleaseSource& source);

Answer hub_service_install(const NativeCall& call);

}  // namespace app::native
