/*
 * Converts rectangles of 8-bit indexed or 24-bit blue-green-red pictures into the pixel layout of
 * an X image. For TrueColor screens the pixel words are computed from the channel masks; for
 * others they come from a table of colormap pixels, reached by the source's index or by the
 * nearest colour of a fixed cube. In both cases dst receives the area's top left pixel first, and
 * the area must lie within the source, as nothing is clipped. The functions keep no state between
 * calls.
 */
#include "platform/x11/pixels.h"

#include <array>
#include <bit>

namespace gv::x11 {

namespace {

// One channel's 8-bit value placed under its mask: the top bits kept, or widened by
// repeating them when the mask has more than eight bits.
std::uint32_t Place(std::uint32_t mask, std::uint8_t value) {
  // A zero mask would give a shift of 32, which is undefined for a 32-bit value.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  std::uint32_t v = value;
  // Under the mask 0xF800, five bits from bit 11, 200 becomes 25 and is placed as 0xC800. With ten
  // bits, 255 becomes 1020 | 3 = 1023, so full intensity stays full. The widening holds for masks
  // of up to sixteen bits.
  if (bits < 8)
    v >>= 8 - bits;
  else if (bits > 8)
    v = (v << (bits - 8)) | (v >> (16 - bits));
  return (v << shift) & mask;
}

// Writes the low byte first whatever the host's byte order, each case falling through to the lower
// bytes: 0x00112233 at 24 bits is stored as 33 22 11.
void Store(std::uint8_t* p, int bitsPerPixel, std::uint32_t pixel) {
  switch (bitsPerPixel) {
    case 32: p[3] = static_cast<std::uint8_t>(pixel >> 24); [[fallthrough]];
    case 24: p[2] = static_cast<std::uint8_t>(pixel >> 16); [[fallthrough]];
    case 16: p[1] = static_cast<std::uint8_t>(pixel >> 8); [[fallthrough]];
    default: p[0] = static_cast<std::uint8_t>(pixel);
  }
}

bool Is888(const TrueColorLayout& layout) {
  return layout.bitsPerPixel == 32 && layout.redMask == 0xFF0000 && layout.greenMask == 0x00FF00 &&
         layout.blueMask == 0x0000FF;
}

// The pixel words of an 8-bit source's colour table; indices past its end are black.
std::array<std::uint32_t, 256> TableOf(const TPixelView& src, const TrueColorLayout& layout) {
  std::array<std::uint32_t, 256> table{};
  const std::uint32_t black = TrueColorPixel(layout, 0, 0, 0);
  table.fill(black);
  // Colours past the 256th cannot be reached by a byte and are left out.
  for (std::size_t i = 0; i < src.colors.size() && i < table.size(); ++i) {
    const PALETTEENTRY& e = src.colors[i];
    table[i] = TrueColorPixel(layout, e.peRed, e.peGreen, e.peBlue);
  }
  return table;
}

// Works for any table indexed by the source byte; an index past its end is written as pixel 0.
// dstStride counts bytes from one destination row to the next.
void IndexedRows(const TPixelView& src, const TRect& area, std::span<const std::uint32_t> table,
                 int bitsPerPixel, std::uint8_t* dst, std::ptrdiff_t dstStride) {
  const int bytes = bitsPerPixel / 8;
  for (int y = 0; y < area.Height(); ++y) {
    const std::uint8_t* s = src.Row(area.Top + y) + area.Left;
    std::uint8_t* d = dst + dstStride * y;
    for (int x = 0; x < area.Width(); ++x, d += bytes) {
      const std::uint8_t i = s[x];
      Store(d, bitsPerPixel, i < table.size() ? table[i] : 0);
    }
  }
}

}  // namespace

std::uint32_t TrueColorPixel(const TrueColorLayout& layout, std::uint8_t r, std::uint8_t g,
                             std::uint8_t b) {
  return Place(layout.redMask, r) | Place(layout.greenMask, g) | Place(layout.blueMask, b);
}

void ConvertTrueColor(const TPixelView& src, const TRect& area, const TrueColorLayout& layout,
                      std::uint8_t* dst, std::ptrdiff_t dstStride) {
  if (src.format == pf8bit) {
    // Computing at most 256 words up front spares the mask arithmetic for each pixel.
    const auto table = TableOf(src, layout);
    IndexedRows(src, area, table, layout.bitsPerPixel, dst, dstStride);
    return;
  }
  const int bytes = layout.bitsPerPixel / 8;
  const bool fast = Is888(layout);
  for (int y = 0; y < area.Height(); ++y) {
    const std::uint8_t* s = src.Row(area.Top + y) + 3 * area.Left;
    std::uint8_t* d = dst + dstStride * y;
    if (fast) {
      // Blue, green, red bytes are already the little-endian word 0x00RRGGBB.
      for (int x = 0; x < area.Width(); ++x, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 0;
      }
    } else {
      // The source bytes run blue, green, red, so they are passed in reverse.
      for (int x = 0; x < area.Width(); ++x, s += 3, d += bytes)
        Store(d, layout.bitsPerPixel, TrueColorPixel(layout, s[2], s[1], s[0]));
    }
  }
}

// Adding 127 rounds each channel to its nearest step: 0 gives step 0 and 255 gives kCubeSteps - 1.
// Blue varies fastest in the index.
int CubeIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const auto step = [](std::uint8_t v) { return (v * (kCubeSteps - 1) + 127) / 255; };
  return (step(r) * kCubeSteps + step(g)) * kCubeSteps + step(b);
}

// Undoes the numbering of CubeIndex and spreads the steps evenly from 0 to 255. The two must
// change together, or tables built from this would give wrong colours.
PALETTEENTRY CubeColor(int index) {
  const auto level = [](int s) { return static_cast<std::uint8_t>(s * 255 / (kCubeSteps - 1)); };
  const int b = index % kCubeSteps;
  const int g = index / kCubeSteps % kCubeSteps;
  const int r = index / (kCubeSteps * kCubeSteps);
  return {level(r), level(g), level(b), 0};
}

void ConvertThroughTable(const TPixelView& src, const TRect& area,
                         std::span<const std::uint32_t> table, int bitsPerPixel,
                         std::uint8_t* dst, std::ptrdiff_t dstStride) {
  // The table's meaning depends on the source: one pixel for each palette index here, one for each
  // cube colour below.
  if (src.format == pf8bit) {
    IndexedRows(src, area, table, bitsPerPixel, dst, dstStride);
    return;
  }
  const int bytes = bitsPerPixel / 8;
  for (int y = 0; y < area.Height(); ++y) {
    const std::uint8_t* s = src.Row(area.Top + y) + 3 * area.Left;
    std::uint8_t* d = dst + dstStride * y;
    for (int x = 0; x < area.Width(); ++x, s += 3, d += bytes) {
      const auto i = static_cast<std::size_t>(CubeIndex(s[2], s[1], s[0]));
      Store(d, bitsPerPixel, i < table.size() ? table[i] : 0);
    }
  }
}

}  // namespace gv::x11
