/*
 * Checks the icon code pixel by pixel: the built-in image, the badge's place and colours, the
 * fallback square, the buffer limit and the PNG round trip. Most expectations compare a painted
 * icon with the undecorated image from base_image, reading both through at. The badge geometry is
 * worked out again here with literal numbers instead of being taken from paint_badge, so a change
 * to its proportions makes these tests fail.
 */
#include "tray/state_icon.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cmath>

#include "tray/hub_state.hpp"

namespace tray {
namespace {

// Kept by hand: a new state is covered by the loops below only once it is added here.
constexpr std::array all_states{HubState::Ok, HubState::NeedsSigning, HubState::Bad, HubState::Absent};

struct Pixel {
  std::uint8_t r, g, b, a;
  bool operator==(const Pixel&) const = default;
};

// Does no range check of its own; x and y must lie inside the icon.
Pixel at(const RgbaIcon& icon, std::uint32_t x, std::uint32_t y) {
  const std::size_t o = (static_cast<std::size_t>(y) * icon.width + x) * 4;
  return {icon.pixels[o], icon.pixels[o + 1], icon.pixels[o + 2], icon.pixels[o + 3]};
}

Pixel opaque(Rgb c) {
  return {c.r, c.g, c.b, 255};
}

// Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one. A failed decode is recorded and gives a 0 x 0 icon.
RgbaIcon base_image() {
  auto image = decode_rgba_png(base_image_png());
  EXPECT_TRUE(image.has_value());
  return image.value_or(RgbaIcon{});
}

// Distance from a pixel's centre to the badge's centre, as the badge is defined.
float badge_distance(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  // For 32 x 32 the badge's centre is (23.04, 23.04), so pixel (23, 23) is 0.46 away on each axis,
  // about 0.65 in all.
  const float dx = static_cast<float>(x) + 0.5f - static_cast<float>(w) * 0.72f;
  const float dy = static_cast<float>(y) + 0.5f - static_cast<float>(h) * 0.72f;
  return std::sqrt(dx * dx + dy * dy);
}

TEST(StateIcon, BuiltInImageIsA32By32RgbaPngOfTwoColouredRings) {
  const auto png = base_image_png();
  // Only the header is read here, so the format is the file's own, before any conversion could be
  // asked for.
  png_image header{};
  header.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&header, png.data(), png.size()));
  EXPECT_EQ(header.width, 32u);
  EXPECT_EQ(header.height, 32u);
  EXPECT_EQ(header.format, static_cast<png_uint_32>(PNG_FORMAT_RGBA));
  png_image_free(&header);
  // The interlace method is the last header byte: 8 bytes of signature, 8 of chunk length and
  // type, then the thirteenth byte of header data, at offset 28.
  EXPECT_EQ(png[28], 0) << "not interlaced";

  const RgbaIcon image = base_image();
  EXPECT_EQ(at(image, 0, 0).a, 0) << "transparent background";
  // Amber at the upper right, cyan at the lower left, each with a filled dot at its ring's centre.
  const Pixel amber = at(image, 19, 12), cyan = at(image, 12, 19);
  EXPECT_EQ(amber, (Pixel{255, 198, 47, 255}));
  EXPECT_EQ(cyan, (Pixel{34, 205, 227, 255}));
  bool soft_edge = false;
  // Starts at 3 to step through the alpha bytes; a value strictly between 0 and 255 is a partly
  // transparent edge pixel.
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) soft_edge |= image.pixels[i] > 0 && image.pixels[i] < 255;
  EXPECT_TRUE(soft_edge);
}

TEST(StateIcon, OkIconHasTheBadgeAtTheNamedPixels) {
  const RgbaIcon icon = state_icon(HubState::Ok);
  const RgbaIcon base = base_image();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.pixels.size(), 32u * 32u * 4u);
  // Along row 23 the fill ends between x = 15, about 7.55 from the centre, and x = 14, about 8.55,
  // which lies in the outline's range of 8.32 to 9.52.
  const Pixel green{34, 165, 90, 255}, outline{18, 22, 26, 255};
  EXPECT_EQ(at(icon, 23, 23), green);
  EXPECT_EQ(at(icon, 15, 23), green);
  EXPECT_EQ(at(icon, 31, 23), outline);
  EXPECT_EQ(at(icon, 23, 31), outline);
  EXPECT_EQ(at(icon, 14, 23), outline);
  // Pixel (23, 13) is about 9.55 from the centre, just past the outline, and the corner (31, 31)
  // is about 11.96 away, so both keep the base image.
  for (auto [x, y] : {std::pair{0u, 0u}, {23u, 13u}, {31u, 31u}}) {
    EXPECT_EQ(at(icon, x, y), at(base, x, y)) << x << "," << y;
  }
}

TEST(StateIcon, EveryStatePaintsTheSameDiscAndOutlineOverTheSameImage) {
  const RgbaIcon base = base_image();
  for (HubState state : all_states) {
    SCOPED_TRACE(std::string(state_name(state)));
    const RgbaIcon icon = state_icon(state);
    int disc = 0, ring = 0;
    for (std::uint32_t y = 0; y < 32; ++y) {
      for (std::uint32_t x = 0; x < 32; ++x) {
        const float d = badge_distance(x, y, 32, 32);
        // 8.32 is 32 * 0.26, and 9.52 adds the 1.2 pixels of outline.
        if (d <= 8.32f) {
          ++disc;
          EXPECT_EQ(at(icon, x, y), opaque(state_colour(state))) << x << "," << y;
        } else if (d <= 9.52f) {
          ++ring;
          EXPECT_EQ(at(icon, x, y), opaque(outline_colour)) << x << "," << y;
        } else {
          EXPECT_EQ(at(icon, x, y), at(base, x, y)) << x << "," << y;
        }
      }
    }
    // The totals make sure that both branches above really ran. The ring is clipped: at y = 23 a
    // pixel at x = 32 would be about 9.47 from the centre and belong to it, but the image ends at
    // x = 31.
    EXPECT_EQ(disc, 214);
    EXPECT_EQ(ring, 62);
  }
}

TEST(StateIcon, StateColours) {
  EXPECT_EQ(state_colour(HubState::Ok), (Rgb{34, 165, 90}));
  EXPECT_EQ(state_colour(HubState::NeedsSigning), (Rgb{224, 155, 32}));
  EXPECT_EQ(state_colour(HubState::Bad), (Rgb{200, 50, 50}));
  EXPECT_EQ(state_colour(HubState::Absent), (Rgb{138, 138, 138}));
}

// Each bad input must give the same opaque 32 x 32 square for every state, with no badge outline
// on it.
TEST(StateIcon, AnImageThatCannotBeUsedGivesAPlainSquareInTheStateColour) {
  const auto good = base_image_png();
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  std::vector<std::uint8_t> damaged_header(good.begin(), good.end());
  // Byte 1 is the P of the PNG signature, so this input is refused before its header is read.
  damaged_header[1] = 'X';
  // A valid PNG that is not 8-bit RGBA: the base image as 16 bits a channel.
  png_image wide{};
  wide.version = PNG_IMAGE_VERSION;
  wide.width = 4;
  wide.height = 4;
  // A 16-bit file is reported in a linear format, so decode_rgba_png turns it down although libpng
  // can read it.
  wide.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
  std::vector<std::uint16_t> wide_pixels(4 * 4 * 4, 0x8000);
  png_alloc_size_t wide_size = 0;
  ASSERT_TRUE(png_image_write_get_memory_size(wide, wide_size, 0, wide_pixels.data(), 0, nullptr));
  std::vector<std::uint8_t> wide_png(wide_size);
  ASSERT_TRUE(png_image_write_to_memory(&wide, wide_png.data(), &wide_size, 0, wide_pixels.data(), 0, nullptr));
  wide_png.resize(wide_size);

  for (const auto& [name, png] : {std::pair{"empty", std::vector<std::uint8_t>{}},
                                  {"truncated", truncated},
                                  {"damaged header", damaged_header},
                                  {"16-bit", wide_png}}) {
    for (HubState state : all_states) {
      SCOPED_TRACE(std::string(name) + " " + std::string(state_name(state)));
      const RgbaIcon icon = state_icon_from(png, state);
      ASSERT_EQ(icon.width, 32u);
      ASSERT_EQ(icon.height, 32u);
      ASSERT_EQ(icon.pixels.size(), 32u * 32u * 4u);
      for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) ASSERT_EQ(at(icon, x, y), opaque(state_colour(state)));
      }
    }
  }
}

TEST(StateIcon, BadgeScalesWithTheImage) {
  // 16 wide, 32 high: radius 4.16 around (11.52, 23.04).
  RgbaIcon image{.width = 16, .height = 32, .pixels = std::vector<std::uint8_t>(16 * 32 * 4, 7)};
  paint_badge(image.pixels.data(), image.pixels.size(), 16, 32, HubState::Bad);
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - 11.52f, dy = static_cast<float>(y) + 0.5f - 23.04f;
      const float d = std::sqrt(dx * dx + dy * dy);
      const Pixel want = d <= 4.16f   ? opaque(state_colour(HubState::Bad))
                         : d <= 5.36f ? opaque(outline_colour)
                                      : Pixel{7, 7, 7, 7};
      EXPECT_EQ(at(image, x, y), want) << x << "," << y;
    }
  }
  EXPECT_EQ(at(image, 11, 23), opaque(state_colour(HubState::Bad)));
}

TEST(StateIcon, BadgeStaysInsideTheBufferAndAnEmptyImageGetsNone) {
  // A buffer cut short after row 20: the rows past it are never written.
  std::vector<std::uint8_t> buffer(32 * 32 * 4 + 16, 1);
  // 20 rows of 128 bytes make 2560; the 3 extra bytes are one short of a pixel.
  const std::size_t length = 32 * 20 * 4 + 3;
  paint_badge(buffer.data(), length, 32, 32, HubState::Ok);
  // Starts at byte 2560, so the incomplete pixel's three bytes are checked along with all that
  // follows.
  for (std::size_t i = length - 3; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 1) << i;
  // Row 19 is the last whole row and crosses the disc here; 34 is the red of the Ok colour, which
  // shows that painting did happen.
  EXPECT_EQ(buffer[(19 * 32 + 23) * 4], 34);

  // With a side of 0 the loops have nothing to visit; these calls need only return.
  paint_badge(buffer.data(), buffer.size(), 0, 32, HubState::Ok);
  paint_badge(buffer.data(), buffer.size(), 32, 0, HubState::Ok);
}

TEST(StateIcon, IconRoundTripsThroughAPngFile) {
  const RgbaIcon icon = state_icon(HubState::NeedsSigning);
  const auto file = encode_png(icon);
  ASSERT_TRUE(file.has_value());
  const auto back = decode_rgba_png(*file);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 32u);
  // Equal bytes show that the partly transparent edge pixels also survive the trip unchanged.
  EXPECT_EQ(back->pixels, icon.pixels);
  // A 2 x 2 icon needs 16 bytes, so 15 must be refused.
  EXPECT_FALSE(encode_png(RgbaIcon{.width = 2, .height = 2, .pixels = std::vector<std::uint8_t>(15)}));
}

}  // namespace
}  // namespace tray
