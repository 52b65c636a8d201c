/*
 * Turns a 16 by 16 character drawing into RGBA bytes at compile time; the exported icon's span
 * points into that static array, so it stays valid for the whole run.
 */
#include "app/config/window_icon.hpp"

#include <string_view>

namespace app {
namespace {

// '.' the theme's background, '#' the dark pipes, 'g' the green one.
constexpr std::string_view glyph =
    "................"
    "................"
    ".##############."
    ".##############."
    ".##############."
    "...##..##..gg..."
    "...##..##..gg..."
    "...##..##..gg..."
    "...##..##..gg..."
    "...##..##..gg..."
    "...##..##..gg..."
    "...##..##..gg..."
    "..####.####gggg."
    "..####.####gggg."
    "................"
    "................";

constexpr std::array<std::uint8_t, 16 * 16 * 4> pixels = [] {
  std::array<std::uint8_t, 16 * 16 * 4> out{};
  for (std::size_t i = 0; i < glyph.size(); ++i) {
    std::uint8_t r = 244, g = 247, b = 245;
    if (glyph[i] == '#') r = 31, g = 41, b = 55;
    if (glyph[i] == 'g') r = 66, g = 184, b = 131;
    // Character i fills bytes 4i to 4i + 3: row 12, column 11 is i = 203, a 'g', so bytes 812 to
    // 815 become 66, 184, 131, 255.
    out[i * 4] = r;
    out[i * 4 + 1] = g;
    out[i * 4 + 2] = b;
    out[i * 4 + 3] = 255;
  }
  return out;
}();
// A shorter drawing would leave the last pixels all zero, and so transparent.
static_assert(glyph.size() == 16 * 16);

}  // namespace

const WindowIcon DEFAULT_WINDOW_ICON{16, 16, pixels};

}  // namespace app
