#pragma once

// Opens a URL with the desktop's default handler for its scheme (GIO), never through a shell.

#include <expected>
#include <string>
#include <string_view>

namespace app {

// The sentence says why it could not be opened.
std::expected<void, std::string> open_with_desktop(std::string_view url);

}  // namespace app
