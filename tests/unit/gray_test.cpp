// The gray rule, its kernel and one whole press on an offscreen canvas.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "gray/kernel.h"
#include "gray/rendition.h"
#include "picture/jpeg.h"
#include "platform/classes/resources.h"
#include "platform/pixels/pixelstore.h"
#include "platform/pixels/rowkernels.h"
#include "tests/unit/triples.h"

namespace gv {
namespace {

using gray::GrayLevel;
using gray::GrayRow;

TEST(GrayRule, EdgeCases) {
  struct Case {
    std::uint8_t blue, green, red, gray;
  };
  const Case cases[] = {
      {255, 255, 255, 255}, {0, 0, 0, 0},                                     // the ends of the scale
      {255, 0, 0, 76},      {0, 255, 0, 153}, {0, 0, 255, 25},                // blue 3, green 6, red 1
      {1, 1, 1, 1},         {3, 0, 0, 0},     {0, 0, 9, 0},    {4, 0, 0, 1},  // truncation
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GrayLevel(c.blue, c.green, c.red), c.gray);
    const std::uint8_t pixel[] = {c.blue, c.green, c.red};
    std::uint8_t out = 0xAA;
    GrayRow(pixel, &out, 1);
    EXPECT_EQ(out, c.gray) << int{c.blue} << "," << int{c.green} << "," << int{c.red};
  }
}

// The rule as written: gray = (3 * b0 + 6 * b1 + b2) / 10, b0 to b2 a pixel's bytes in order.
constexpr auto kRule = [](std::size_t b0, std::size_t b1, std::size_t b2) {
  return (3 * b0 + 6 * b1 + b2) / 10;
};

// Every byte triple through each kernel this machine runs, against the formula itself.
TEST(GrayRule, EveryKernelMatchesTheFormulaForEveryTriple) {
  for (const RowKernel& kernel : gray::SupportedGrayKernels())
    test::ExpectEveryTriple(kernel.name, kernel.function, kRule);
}

TEST(GrayRule, EveryKernelHandlesEveryLengthAndWritesNoMore) {
  for (const RowKernel& kernel : gray::SupportedGrayKernels())
    test::ExpectEveryLength(kernel.name, kernel.function, kRule);
}

// The palette a press gives its 8-bit bitmap, by what it does: in memory a version 0x300
// palette of 256 entries, entry i the bytes i, i, i, 0 (red, green, blue, no flags); drawn,
// index i shows as the gray i.
TEST(GrayPalette, IsTheBytesOf256GraysAndDrawsEachIndexAsItsGray) {
  LOGPALETTE lp;
  std::memset(&lp, 0xA5, sizeof lp);  // every byte must be written
  gray::FillGrayPalette(lp);
  EXPECT_EQ(lp.palVersion, 0x300);
  EXPECT_EQ(lp.palNumEntries, 256);
  const auto* entries = reinterpret_cast<const std::uint8_t*>(&lp) + offsetof(LOGPALETTE, palPalEntry);
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* e = entries + 4 * i;
    EXPECT_TRUE(e[0] == i && e[1] == i && e[2] == i && e[3] == 0)
        << "entry " << i << " is " << int{e[0]} << ", " << int{e[1]} << ", " << int{e[2]} << ", flags "
        << int{e[3]};
  }

  TBitmap indices;
  indices.SetPixelFormat(pf8bit);
  indices.SetSize(256, 1);
  for (int i = 0; i < 256; ++i)
    indices.ScanLine(0)[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  indices.SetPalette(CreatePalette(&lp));
  TMemorySurface surface(256, 1);
  TCanvas canvas(surface);
  canvas.Draw(0, 0, &indices);
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(surface.Pixel(i, 0), 0x010101u * static_cast<std::uint32_t>(i)) << "index " << i;
}

std::uint32_t GrayPixel(std::uint8_t v) { return (std::uint32_t{v} << 16) | (std::uint32_t{v} << 8) | v; }

// Where the window promises the rendition: its top-left corner in the client area.
constexpr int kRenditionLeft = 340, kRenditionTop = 0;

// Checks that surface holds the rendition of pixels at that corner, and background elsewhere.
void ExpectRendition(const TMemorySurface& surface, const TBitmap& pixels) {
  const int W = pixels.Width(), H = pixels.Height();
  std::size_t wrong = 0;
  for (int y = 0; y < surface.Height(); ++y) {
    const int r = y - kRenditionTop;
    const bool row_inside = r >= 0 && r < H;
    const auto row = row_inside ? pixels.ScanLine(r) : std::span<const std::uint8_t>{};
    for (int x = 0; x < surface.Width(); ++x) {
      const bool inside = row_inside && x >= kRenditionLeft && x < kRenditionLeft + W;
      std::uint32_t expected = 0xC0C0C0;
      if (inside) {
        const auto i = 3 * static_cast<std::size_t>(x - kRenditionLeft);
        expected = GrayPixel(static_cast<std::uint8_t>(kRule(row[i], row[i + 1], row[i + 2])));
      }
      if (surface.Pixel(x, y) != expected && wrong++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << surface.Pixel(x, y)
                      << ", expected " << expected;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

class Press : public ::testing::Test {
 protected:
  void SetUp() override {
    TBytesStream record(FindResourceBytes("PHOTO"));
    picture.ReadData(record);
    decoded.Assign(*picture.Graphic());
    ASSERT_EQ(decoded.PixelFormat(), pf24bit);
  }
  TPicture picture;
  TBitmap decoded;  // shares the picture's kept pixels
};

TEST_F(Press, PaintsTheRuleOfEveryPixelAndNothingElse) {
  const auto row = std::as_const(decoded).ScanLine(100);
  const std::vector<std::uint8_t> before(row.begin(), row.end());
  const long bitmaps = LiveBitmaps(), images = LiveBitmapImages(), palettes = LivePalettes();

  TMemorySurface surface(640, 360);
  TCanvas canvas(surface);
  gray::PaintGrayRendition(picture.Graphic(), canvas);
  ExpectRendition(surface, decoded);

  TMemorySurface again(640, 360);
  TCanvas canvas2(again);
  gray::PaintGrayRendition(picture.Graphic(), canvas2);
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(surface.Pixel(x, y), again.Pixel(x, y));

  // Nothing of the press is left alive, and the picture's pixels are untouched.
  EXPECT_EQ(LiveBitmaps(), bitmaps);
  EXPECT_EQ(LiveBitmapImages(), images);
  EXPECT_EQ(LivePalettes(), palettes);
  TBitmap now;
  now.Assign(*picture.Graphic());
  EXPECT_TRUE(now.SharesPixelsWith(decoded));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), std::as_const(now).ScanLine(100).begin()));
}

// A graphic of any width, 8 or 24 bits, is rendered by its own rows.
TEST(PressOf, BitmapsOfOddWidthsAndEightBits) {
  std::mt19937 random(3);
  for (const int width : {1, 3, 237, 238, 239}) {
    TBitmap source;
    source.SetPixelFormat(pf24bit);
    source.SetSize(width, 9);
    for (int y = 0; y < 9; ++y)
      for (auto& b : source.ScanLine(y)) b = static_cast<std::uint8_t>(random());
    TMemorySurface surface(kRenditionLeft + width + 3, 12);
    TCanvas canvas(surface);
    gray::PaintGrayRendition(&source, canvas);
    ExpectRendition(surface, source);

    // The 8-bit path: the press widens the indices through the colour table first.
    TBitmap indexed;
    indexed.Assign(source);
    indexed.SetPixelFormat(pf8bit);
    TBitmap widened;
    widened.Assign(indexed);
    widened.SetPixelFormat(pf24bit);
    TMemorySurface surface8(kRenditionLeft + width + 3, 12);
    TCanvas canvas8(surface8);
    gray::PaintGrayRendition(&indexed, canvas8);
    ExpectRendition(surface8, widened);
  }
}

TEST(PressOf, AnEmptyGraphicPaintsNothing) {
  TBitmap empty;
  TMemorySurface surface(400, 10);
  TCanvas canvas(surface);
  gray::PaintGrayRendition(&empty, canvas);
  gray::PaintGrayRendition(nullptr, canvas);
  for (int x = 0; x < 400; ++x) EXPECT_EQ(surface.Pixel(x, 0), 0xC0C0C0u);
}

}  // namespace
}  // namespace gv
