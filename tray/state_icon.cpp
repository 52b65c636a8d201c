/*
 * Turns PNG bytes and a hub state into the RGBA pixels of a tray icon. state_icon passes the
 * built-in image to state_icon_from, which decodes it, paints the badge over the result and falls
 * back to a plain coloured square when there is no usable image. encode_png goes the other way,
 * from pixels to PNG bytes. The functions share no state, and both PNG directions use libpng's
 * simplified png_image interface.
 */
#include "tray/state_icon.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>

#include "tray/hub_state.hpp"

namespace tray {

// Absent leaves the switch and shares the final grey with a value outside the enum.
Rgb state_colour(HubState state) {
  switch (state) {
    case HubState::Ok:
      return {34, 165, 90};
    case HubState::NeedsSigning:
      return {224, 155, 32};
    case HubState::Bad:
      return {200, 50, 50};
    case HubState::Absent:
      break;
  }
  return {138, 138, 138};
}

// The shorter side sets the radius, and the centre sits at 72% of each side. For 32 x 32 that is
// radius 8.32 around (23.04, 23.04).
void paint_badge(std::uint8_t* pixels, std::size_t length, std::uint32_t width, std::uint32_t height, HubState state) {
  const float r = static_cast<float>(std::min(width, height)) * 0.26f;
  const float cx = static_cast<float>(width) * 0.72f;
  const float cy = static_cast<float>(height) * 0.72f;
  const Rgb fill = state_colour(state);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t offset = (static_cast<std::size_t>(y) * width + x) * 4;
      // A pixel is painted only when all four of its bytes fit, so a cut-off last pixel stays
      // untouched.
      if (offset + 3 >= length) continue;
      // The half moves from the pixel's corner to its centre: x = 15 gives 15.5 - 23.04 = -7.54.
      const float dx = static_cast<float>(x) + 0.5f - cx;
      const float dy = static_cast<float>(y) + 0.5f - cy;
      const float d = std::sqrt(dx * dx + dy * dy);
      // The outline is 1.2 pixels wide at any image size; beyond it the image shows through.
      const Rgb* colour = d <= r ? &fill : d <= r + 1.2f ? &outline_colour : nullptr;
      if (colour == nullptr) continue;
      pixels[offset] = colour->r;
      pixels[offset + 1] = colour->g;
      pixels[offset + 2] = colour->b;
      // Badge pixels replace what was there without blending, so they are opaque even over a
      // transparent background.
      pixels[offset + 3] = 255;
    }
  }
}

std::optional<RgbaIcon> decode_rgba_png(std::span<const std::uint8_t> png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
  // The file's own format: 8 bits a channel RGBA, with no palette and no 16-bit (linear) samples.
  if (image.format != PNG_FORMAT_RGBA) {
    // Reading the header leaves libpng holding memory, which must be released when the read is not
    // finished.
    png_image_free(&image);
    return std::nullopt;
  }
  RgbaIcon icon{.width = image.width, .height = image.height, .pixels = {}};
  // The buffer must have its full size before the read, since libpng writes straight into it; 32 x
  // 32 needs 4096 bytes.
  icon.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, icon.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return icon;
}

std::optional<std::vector<std::uint8_t>> encode_png(const RgbaIcon& icon) {
  // libpng gets only a pointer, so a short buffer would be read past its end.
  if (icon.width == 0 || icon.height == 0 ||
      icon.pixels.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    return std::nullopt;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = icon.width;
  image.height = icon.height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // This call only measures; the one below writes into a buffer of that size.
  if (!png_image_write_get_memory_size(image, size, 0, icon.pixels.data(), 0, nullptr)) return std::nullopt;
  std::vector<std::uint8_t> file(size);
  if (!png_image_write_to_memory(&image, file.data(), &size, 0, icon.pixels.data(), 0, nullptr)) {
    return std::nullopt;
  }
  // The write sets size to the bytes really used.
  file.resize(size);
  return file;
}

RgbaIcon state_icon_from(std::span<const std::uint8_t> png, HubState state) {
  if (auto icon = decode_rgba_png(png)) {
    const std::size_t whole = static_cast<std::size_t>(icon->width) * icon->height * 4;
    if (icon->pixels.size() > whole) icon->pixels.resize(whole);
    paint_badge(icon->pixels.data(), icon->pixels.size(), icon->width, icon->height, state);
    // A toolkit icon needs exactly width x height pixels.
    if (icon->width > 0 && icon->height > 0 && icon->pixels.size() == whole) return std::move(*icon);
  }
  const Rgb colour = state_colour(state);
  RgbaIcon square{.width = 32, .height = 32, .pixels = std::vector<std::uint8_t>(32 * 32 * 4)};
  for (std::size_t i = 0; i < square.pixels.size(); i += 4) {
    square.pixels[i] = colour.r;
    square.pixels[i + 1] = colour.g;
    square.pixels[i + 2] = colour.b;
    square.pixels[i + 3] = 255;
  }
  return square;
}

RgbaIcon state_icon(HubState state) {
  return state_icon_from(base_image_png(), state);
}

}  // namespace tray
