// Bitmaps, palettes and the memory surface: the ground the picture and the press stand on.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/graphics/graphics.h"
#include "platform/pixels/halftone.h"
#include "platform/pixels/pixelstore.h"
#include "platform/pixels/rowkernels.h"
#include "tests/unit/triples.h"

namespace gv {
namespace {

// A 24-bit bitmap whose pixel (x, y) is blue x, green y, red x + y.
void MakeGradient(TBitmap& bitmap, int width, int height) {
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    auto row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      row[3 * static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x);
      row[3 * static_cast<std::size_t>(x) + 1] = static_cast<std::uint8_t>(y);
      row[3 * static_cast<std::size_t>(x) + 2] = static_cast<std::uint8_t>(x + y);
    }
  }
}

LOGPALETTE GrayRamp() {
  LOGPALETTE lp{};
  lp.palVersion = 0x300;
  lp.palNumEntries = 256;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    lp.palPalEntry[i] = {v, v, v, 0};
  }
  return lp;
}

TEST(Bitmap, RowsAreTopDownAndPaddedToFourBytes) {
  for (const int width : {1, 2, 3, 4, 5, 237, 240}) {
    for (const TPixelFormat format : {pf8bit, pf24bit}) {
      TBitmap b;
      b.SetPixelFormat(format);
      b.SetSize(width, 3);
      const std::size_t bytes = static_cast<std::size_t>(width) * (format == pf8bit ? 1u : 3u);
      EXPECT_EQ(b.ScanLine(0).size(), bytes);
      EXPECT_EQ(b.RowStride() % 4, 0) << width;
      EXPECT_GE(b.RowStride(), static_cast<std::ptrdiff_t>(bytes));
      EXPECT_EQ(b.ScanLine(1).data() - b.ScanLine(0).data(), b.RowStride());
      EXPECT_EQ(b.ScanLine(2).data() - b.ScanLine(1).data(), b.RowStride());
    }
  }
}

TEST(Bitmap, ScanLineOutOfRangeThrows) {
  TBitmap b;
  EXPECT_THROW(b.ScanLine(0), EInvalidGraphic);  // empty
  b.SetSize(4, 2);
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphic);
  EXPECT_THROW(b.ScanLine(2), EInvalidGraphic);
  EXPECT_THROW(std::as_const(b).ScanLine(2), EInvalidGraphic);
}

TEST(Bitmap, CopiesSharePixelsUntilOneIsWritten) {
  TBitmap a;
  MakeGradient(a, 7, 5);
  TBitmap b;
  b.Assign(a);
  EXPECT_TRUE(b.SharesPixelsWith(a));
  EXPECT_EQ(b.Width(), 7);
  EXPECT_EQ(b.Height(), 5);

  std::as_const(b).ScanLine(2);  // reading keeps the sharing
  EXPECT_TRUE(b.SharesPixelsWith(a));

  b.ScanLine(2)[0] = 200;  // writing gives b its own pixels
  EXPECT_FALSE(b.SharesPixelsWith(a));
  EXPECT_EQ(a.ScanLine(2)[0], 0);
  EXPECT_EQ(b.ScanLine(2)[0], 200);
  EXPECT_EQ(std::memcmp(a.ScanLine(3).data(), b.ScanLine(3).data(), 21), 0);

  a.ScanLine(4)[1] = 99;  // and the other way round
  EXPECT_EQ(b.ScanLine(4)[1], 4);
}

TEST(Bitmap, FormatChangesConvertColours) {
  TBitmap a;
  MakeGradient(a, 3, 1);
  auto row = a.ScanLine(0);
  const std::uint8_t colours[] = {0, 0, 255, /**/ 255, 255, 255, /**/ 30, 120, 200};  // BGR
  std::memcpy(row.data(), colours, sizeof colours);

  TBitmap b;
  b.Assign(a);
  b.SetPixelFormat(pf8bit);
  EXPECT_FALSE(b.SharesPixelsWith(a));
  ASSERT_EQ(b.Colors().size(), 256u);
  const PALETTEENTRY red = b.Colors()[b.ScanLine(0)[0]];
  const PALETTEENTRY white = b.Colors()[b.ScanLine(0)[1]];
  const PALETTEENTRY mixed = b.Colors()[b.ScanLine(0)[2]];
  EXPECT_EQ((std::array{red.peRed, red.peGreen, red.peBlue}), (std::array<std::uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ((std::array{white.peRed, white.peGreen, white.peBlue}),
            (std::array<std::uint8_t, 3>{255, 255, 255}));
  // The nearest cube colour is within half a step (25) of each channel.
  EXPECT_LE(std::abs(mixed.peRed - 200), 25);
  EXPECT_LE(std::abs(mixed.peGreen - 120), 25);
  EXPECT_LE(std::abs(mixed.peBlue - 30), 25);

  b.SetPixelFormat(pf24bit);  // widening takes each index's colour
  EXPECT_TRUE(b.Colors().empty());
  const auto wide = b.ScanLine(0);
  EXPECT_EQ(wide[0], red.peBlue);
  EXPECT_EQ(wide[1], red.peGreen);
  EXPECT_EQ(wide[2], red.peRed);
  EXPECT_EQ(wide[8], mixed.peRed);
  EXPECT_EQ(a.ScanLine(0)[8], 200);  // the source is untouched throughout
}

TEST(Bitmap, OwnsItsPaletteAndCopiesItOnAssign) {
  const long palettes = LivePalettes();
  const long bitmaps = LiveBitmaps();
  const long images = LiveBitmapImages();
  {
    const LOGPALETTE lp = GrayRamp();
    TBitmap a;
    a.SetPixelFormat(pf8bit);
    a.SetSize(2, 2);
    a.SetPalette(CreatePalette(&lp));
    EXPECT_EQ(a.Colors()[77].peGreen, 77);
    a.SetPalette(CreatePalette(&lp));  // the old one is freed
    EXPECT_EQ(LivePalettes(), palettes + 1);

    TBitmap b;
    b.Assign(a);
    EXPECT_NE(b.Palette(), a.Palette());  // each owns its own handle
    EXPECT_EQ(LivePalettes(), palettes + 2);
    EXPECT_EQ(b.Colors()[200].peBlue, 200);
  }
  EXPECT_EQ(LivePalettes(), palettes);
  EXPECT_EQ(LiveBitmaps(), bitmaps);
  EXPECT_EQ(LiveBitmapImages(), images);
}

TEST(Palette, CreatePaletteRejectsInvalidRecords) {
  LOGPALETTE lp = GrayRamp();
  struct Case {
    std::uint16_t version, count;
    bool valid;
  };
  for (const Case c : {Case{0x300, 256, true}, Case{0x300, 1, true}, Case{0x300, 0, false},
                       Case{0x300, 257, false}, Case{0x200, 256, false}}) {
    lp.palVersion = c.version;
    lp.palNumEntries = c.count;
    HPALETTE h = CreatePalette(&lp);
    EXPECT_EQ(h != nullptr, c.valid) << c.version << " " << c.count;
    if (h) {
      EXPECT_EQ(PaletteEntries(h).size(), c.count);
    }
    DeleteObject(h);
  }
  EXPECT_EQ(CreatePalette(nullptr), nullptr);
}

TEST(MemorySurface, DrawsClippedAndInPaletteColours) {
  TMemorySurface surface(4, 3, clBtnFace);
  EXPECT_EQ(surface.Pixel(0, 0), 0xC0C0C0u);

  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(3, 2);
  const LOGPALETTE lp = GrayRamp();
  b.SetPalette(CreatePalette(&lp));
  b.ScanLine(0)[0] = 10;
  b.ScanLine(1)[2] = 250;
  TCanvas canvas(surface);
  canvas.Draw(2, 1, &b);  // partly off the right edge
  EXPECT_EQ(surface.Pixel(2, 1), 0x0A0A0Au);
  EXPECT_EQ(surface.Pixel(3, 2), 0x000000u);
  EXPECT_EQ(surface.Pixel(1, 1), 0xC0C0C0u);
  EXPECT_EQ(surface.Pixel(2, 0), 0xC0C0C0u);

  TBitmap empty;
  canvas.Draw(0, 0, &empty);  // a graphic without pixels paints nothing
  canvas.Draw(0, 0, nullptr);
  EXPECT_EQ(surface.Pixel(0, 0), 0xC0C0C0u);
}

}  // namespace
}  // namespace gv

namespace gv {
namespace {

// The nearest colour of the halftone palette's 6 x 6 x 6 cube for a pixel of bytes blue,
// green, red: each channel to its nearest level of 0, 51, ... 255.
constexpr auto kNearestCubeColour = [](std::size_t b, std::size_t g, std::size_t r) {
  const auto level = [](std::size_t v) { return (v + 25) / 51; };
  return 36 * level(r) + 6 * level(g) + level(b);
};

// The halftone index of every byte triple, by every kernel this machine runs.
TEST(Halftone, EveryKernelGivesTheNearestCubeColourForEveryTriple) {
  for (const RowKernel& kernel : SupportedHalftoneKernels())
    test::ExpectEveryTriple(kernel.name, kernel.function, kNearestCubeColour);
}

TEST(Halftone, EveryKernelHandlesEveryLengthAndWritesNoMore) {
  for (const RowKernel& kernel : SupportedHalftoneKernels())
    test::ExpectEveryLength(kernel.name, kernel.function, kNearestCubeColour);
}

}  // namespace
}  // namespace gv
