// Bitmaps turned into screen pixel words: every TrueColor layout, sub-areas, colour tables.
#include "platform/backends/x11/pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace gv::x11 {
namespace {

struct LayoutCase {
  const char* name;
  TrueColorLayout layout;
  // The little-endian bytes of the pixels (255,128,1) and (0,255,64) as red, green, blue.
  std::vector<std::uint8_t> expected;
};

class TrueColorLayouts : public testing::TestWithParam<LayoutCase> {};

// Two pixels of a 3 x 2 bitmap, taken from its second row and second column on, so that an
// area that does not start at the origin is converted from the right place.
TEST_P(TrueColorLayouts, ConvertsTwentyFourBitArea) {
  const LayoutCase& c = GetParam();
  // Row stride 12: three pixels of three bytes, padded to four-byte rows.
  std::array<std::uint8_t, 24> bgr{};
  const std::uint8_t a[3] = {1, 128, 255}, b[3] = {64, 255, 0};
  std::copy(a, a + 3, &bgr[12 + 3]);
  std::copy(b, b + 3, &bgr[12 + 6]);
  const TPixelView view{3, 2, pf24bit, bgr.data(), 12, {}};
  std::vector<std::uint8_t> out(c.expected.size() + 4, 0xEE);
  ConvertTrueColor(view, {1, 1, 3, 2}, c.layout, out.data(), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<long>(c.expected.size())),
            c.expected);
  EXPECT_EQ(out[c.expected.size()], 0xEE) << "wrote past the row";
}

TEST_P(TrueColorLayouts, ConvertsEightBitThroughItsColours) {
  const LayoutCase& c = GetParam();
  const PALETTEENTRY colors[2] = {{255, 128, 1, 0}, {0, 255, 64, 0}};
  const std::uint8_t indices[4] = {0, 1, 0, 0};
  const TPixelView view{2, 1, pf8bit, indices, 4, colors};
  std::vector<std::uint8_t> out(c.expected.size());
  ConvertTrueColor(view, {0, 0, 2, 1}, c.layout, out.data(), 0);
  EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TrueColorLayouts,
    testing::Values(
        // 8-8-8 in 32 bits: the bytes are exactly blue, green, red, 0.
        LayoutCase{"rgb888x32", {32, 0xFF0000, 0x00FF00, 0x0000FF}, {1, 128, 255, 0, 64, 255, 0, 0}},
        // The same channels the other way round.
        LayoutCase{"bgr888x32", {32, 0x0000FF, 0x00FF00, 0xFF0000}, {255, 128, 1, 0, 0, 255, 64, 0}},
        LayoutCase{"rgb888x24", {24, 0xFF0000, 0x00FF00, 0x0000FF}, {1, 128, 255, 64, 255, 0}},
        // 5-6-5: red 31, green 32, blue 0 is 0xFC00; red 0, green 63, blue 8 is 0x07E8.
        LayoutCase{"rgb565", {16, 0xF800, 0x07E0, 0x001F}, {0x00, 0xFC, 0xE8, 0x07}},
        // 5-5-5: red 31, green 16, blue 0 is 0x7E00; red 0, green 31, blue 8 is 0x03E8.
        LayoutCase{"rgb555", {16, 0x7C00, 0x03E0, 0x001F}, {0x00, 0x7E, 0xE8, 0x03}}),
    [](const testing::TestParamInfo<LayoutCase>& p) { return std::string(p.param.name); });

// The word every pixel of an area must become, one pixel at a time through TrueColorPixel.
std::vector<std::uint8_t> OnePixelAtATime(const TPixelView& v, const TRect& area,
                                          const TrueColorLayout& layout, std::ptrdiff_t stride) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(stride * area.Height()), 0xEE);
  const int bytes = layout.bitsPerPixel / 8;
  for (int y = 0; y < area.Height(); ++y)
    for (int x = 0; x < area.Width(); ++x) {
      const std::uint8_t* s = v.Row(area.Top + y);
      PALETTEENTRY c{};
      if (v.format == pf8bit) {
        const std::uint8_t i = s[area.Left + x];
        if (i < v.colors.size()) c = v.colors[i];
      } else {
        const std::uint8_t* p = s + 3 * (area.Left + x);
        c = {p[2], p[1], p[0], 0};
      }
      const std::uint32_t word = TrueColorPixel(layout, c.peRed, c.peGreen, c.peBlue);
      for (int b = 0; b < bytes; ++b)
        out[static_cast<std::size_t>(stride * y + bytes * x + b)] =
            static_cast<std::uint8_t>(word >> (8 * b));
    }
  return out;
}

// Rows are converted in blocks of pixels with the rest one by one, and an 8-bit gray ramp
// by a path of its own: widths around the block size, areas away from the origin, every kind
// of source, all against the one-pixel rule, and nothing written past a row's pixels.
TEST(WholeRows, MatchThePixelRuleAtEveryWidth) {
  std::array<PALETTEENTRY, 256> gray{}, some{};
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    gray[static_cast<std::size_t>(i)] = {v, v, v, 0};
    some[static_cast<std::size_t>(i)] = {v, static_cast<std::uint8_t>(255 - v),
                                         static_cast<std::uint8_t>(v * 7), 0};
  }
  const TrueColorLayout layouts[] = {
      {32, 0xFF0000, 0x00FF00, 0x0000FF}, {16, 0xF800, 0x07E0, 0x001F}, {32, 0x0000FF, 0x00FF00, 0xFF0000}};
  struct Source {
    const char* name;
    TPixelFormat format;
    std::span<const PALETTEENTRY> colors;
  } const sources[] = {{"24-bit", pf24bit, {}},
                       {"gray ramp", pf8bit, gray},
                       {"palette", pf8bit, some},
                       {"short palette", pf8bit, std::span(some).first(100)}};
  for (const int width : {1, 15, 16, 17, 31, 33, 64, 240}) {
    const int full = width + 3, height = 3;
    const std::ptrdiff_t srcStride = (3 * full + 3) / 4 * 4;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(srcStride * height));
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<std::uint8_t>(i * 131 + (i >> 3));
    for (const Source& source : sources)
      for (const TrueColorLayout& layout : layouts) {
        const TPixelView view{full, height, source.format, bits.data(), srcStride, source.colors};
        const TRect area{2, 1, 2 + width, 3};
        const std::ptrdiff_t stride = layout.bitsPerPixel / 8 * width + 8;
        const auto expected = OnePixelAtATime(view, area, layout, stride);
        std::vector<std::uint8_t> out(expected.size(), 0xEE);
        ConvertTrueColor(view, area, layout, out.data(), stride);
        EXPECT_EQ(out, expected) << source.name << ", " << width << " pixels, " << layout.bitsPerPixel
                                 << " bits";
      }
  }
}

TEST(TrueColorPixel, WidensChannelsWiderThanEightBits) {
  const TrueColorLayout ten{32, 0x3FF00000, 0x000FFC00, 0x000003FF};
  EXPECT_EQ(TrueColorPixel(ten, 255, 0, 0), 0x3FF00000u);
  EXPECT_EQ(TrueColorPixel(ten, 0, 0, 0x80), 0x202u);
}

TEST(ColourTables, IndicesPastTheTableAreBlack) {
  const PALETTEENTRY colors[1] = {{255, 255, 255, 0}};
  const std::uint8_t indices[4] = {0, 7, 0, 0};
  const TPixelView view{2, 1, pf8bit, indices, 4, colors};
  std::array<std::uint8_t, 8> out{};
  ConvertTrueColor(view, {0, 0, 2, 1}, {}, out.data(), 0);
  EXPECT_EQ(out, (std::array<std::uint8_t, 8>{255, 255, 255, 0, 0, 0, 0, 0}));

  const std::uint32_t table[1] = {42};
  std::array<std::uint8_t, 2> cells{};
  ConvertThroughTable(view, {0, 0, 2, 1}, table, 8, cells.data(), 0);
  EXPECT_EQ(cells, (std::array<std::uint8_t, 2>{42, 0}));
}

TEST(ColourCube, MapsTwentyFourBitPixelsToTheNearestCell) {
  for (const auto& [r, g, b] : {std::array<int, 3>{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 102, 204}}) {
    const PALETTEENTRY e = CubeColor(
        CubeIndex(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)));
    EXPECT_EQ((std::array<int, 3>{e.peRed, e.peGreen, e.peBlue}), (std::array<int, 3>{r, g, b}));
  }
  EXPECT_EQ(CubeIndex(20, 0, 0), CubeIndex(0, 0, 0));
  EXPECT_EQ(CubeIndex(30, 0, 0), CubeIndex(51, 0, 0));

  // A 24-bit source on a colormap screen goes through the cube's cells.
  std::vector<std::uint32_t> table(kCubeSize);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint32_t>(i);
  const std::uint8_t bgr[4] = {0, 0, 255, 0};
  const TPixelView view{1, 1, pf24bit, bgr, 4, {}};
  std::uint8_t cell = 0;
  ConvertThroughTable(view, {0, 0, 1, 1}, table, 8, &cell, 0);
  EXPECT_EQ(cell, CubeIndex(255, 0, 0));
}

}  // namespace
}  // namespace gv::x11
