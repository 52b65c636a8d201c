#pragma once

// The content type of a served file: from its first bytes where they carry a known signature
// (pictures, sound, video, archives, documents, fonts, programs, and HTML, XML and shell script),
// else from the extension of the requested path.

#include <cstdint>
#include <span>
#include <string_view>

namespace app {

// `path` is the requested path; a ".svg" path is typed by its extension without looking inside.
std::string_view asset_content_type(std::span<const std::uint8_t> bytes, std::string_view path);

// The type the file's first bytes announce, or empty when none of the known signatures matches.
std::string_view sniffed_content_type(std::span<const std::uint8_t> bytes);

}  // namespace app
