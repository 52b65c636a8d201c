#pragma once

// The tray's icon: the built-in image with a disc in the hub state's colour over its lower right.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tray {

enum class HubState;

// RGBA bytes, rows from the top, four bytes a pixel, rows back to back.
struct RgbaIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
Rgb state_colour(HubState state);
inline constexpr Rgb outline_colour{18, 22, 26};

// The base image built into the program (a PNG file).
std::span<const std::uint8_t> base_image_png();

// Paints the badge into `pixels` in place; pixels past `length` bytes are left alone.
void paint_badge(std::uint8_t* pixels, std::size_t length, std::uint32_t width, std::uint32_t height, HubState state);

// The icon for a state, from the built-in image; always an icon.
RgbaIcon state_icon(HubState state);
// The same from any PNG: when it is not an 8-bit RGBA image that decodes whole, a 32 x 32 square
// in the state's colour.
RgbaIcon state_icon_from(std::span<const std::uint8_t> png, HubState state);

// An 8-bit RGBA PNG, decoded without conversions; none for anything else or a damaged file.
std::optional<RgbaIcon> decode_rgba_png(std::span<const std::uint8_t> png);
// The icon as a PNG file's bytes, for toolkits that take icons as files; none when it cannot be.
std::optional<std::vector<std::uint8_t>> encode_png(const RgbaIcon& icon);

}  // namespace tray
