#pragma once

// The built-in window icon: the program's 16-pixel glyph, a dark pipe manifold with one green
// pipe on the page's theme colour, as pixels.

#include <array>
#include <cstdint>
#include <span>

namespace app {

struct WindowIcon {
  int width, height;
  std::span<const std::uint8_t> rgba;  // 4 bytes per pixel (red, green, blue, alpha), rows top to bottom
  friend bool operator==(const WindowIcon& a, const WindowIcon& b) {
    return a.width == b.width && a.height == b.height && a.rgba.data() == b.rgba.data() &&
           a.rgba.size() == b.rgba.size();
  }
};

// 16 x 16, every pixel opaque.
extern const WindowIcon DEFAULT_WINDOW_ICON;

}  // namespace app
