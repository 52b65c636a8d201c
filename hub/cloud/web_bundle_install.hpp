#pragma once

// Installing a verified web app bundle: the gzip-compressed tar is unpacked into
// web/<version>.tmp, moved to web/<version>, and web/current is switched to it.
//
// The unpacking writes each entry itself and never leaves the staging folder: only regular files
// and folders are made (links, devices and FIFOs are skipped), a path that is absolute or holds a
// ".." part is skipped, nothing is reached through a link, files are 0644 and folders 0755
// whatever the archive says, and the whole bundle is capped in size and in entries.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "hub/core/web_bundle.hpp"

namespace hub {

inline constexpr std::uint64_t web_bundle_unpacked_cap = 536'870'912;  // 512 MiB
inline constexpr std::size_t web_bundle_entry_cap = 20'000;

// Unpacks the archive into the existing folder `into`; the error is the words after "unpack: ".
std::expected<void, std::string> unpack_web_bundle_archive(std::string_view archive, const std::filesystem::path& into);

// Unpacks, checks for the root index.html, commits the version folder and switches the marker;
// the bundle as it loads back.
std::expected<InstalledWebApp, std::string> install_web_bundle(const std::filesystem::path& base,
                                                               std::string_view version, std::string_view archive);

// web/current names `version`, written through web/current.tmp.
std::expected<void, std::string> write_bundle_marker(const std::filesystem::path& base, std::string_view version);

}  // namespace hub
