// Bitmap rows as a screen's pixel words: TrueColor layouts by their masks, colormaps by a table.
// The tables are made here; the rows go through them in platform/pixels/pixelrows.h.
#include "platform/backends/x11/pixels.h"

#include "platform/pixels/pixelrows.h"

#include <array>
#include <bit>

namespace gv::x11 {

namespace {

// One channel's 8-bit value placed under its mask: the top bits kept, or widened by
// repeating them when the mask has more than eight bits.
std::uint32_t Place(std::uint32_t mask, std::uint8_t value) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  std::uint32_t v = value;
  if (bits < 8)
    v >>= 8 - bits;
  else if (bits > 8)
    v = (v << (bits - 8)) | (v >> (16 - bits));
  return (v << shift) & mask;
}

// The screens nearly every machine has: 32-bit words 0x00RRGGBB, whose little-endian bytes
// are blue, green, red, 0, the 24-bit bitmap's bytes with a fourth one.
bool Is888(const TrueColorLayout& layout) {
  return layout.bitsPerPixel == 32 && layout.redMask == 0xFF0000 && layout.greenMask == 0x00FF00 &&
         layout.blueMask == 0x0000FF;
}

// ---- everything else: through tables

// The pixel words of an 8-bit source's colour table; indices past its end are black.
std::array<std::uint32_t, 256> TableOf(const TPixelView& src, const TrueColorLayout& layout) {
  std::array<std::uint32_t, 256> table{};
  const std::uint32_t black = TrueColorPixel(layout, 0, 0, 0);
  table.fill(black);
  for (std::size_t i = 0; i < src.colors.size() && i < table.size(); ++i) {
    const PALETTEENTRY& e = src.colors[i];
    table[i] = TrueColorPixel(layout, e.peRed, e.peGreen, e.peBlue);
  }
  return table;
}

void IndexedRows(const TPixelView& src, const TRect& area, std::span<const std::uint32_t> table,
                 int bitsPerPixel, std::uint8_t* dst, std::ptrdiff_t dstStride) {
  const auto width = static_cast<std::size_t>(area.Width());
  for (int y = 0; y < area.Height(); ++y) {
    IndexToWordBytesRow(src.Row(area.Top + y) + area.Left, table, bitsPerPixel, dst + dstStride * y, width);
  }
}

// Per-channel words of a layout: a 24-bit pixel's word is red[r] | green[g] | blue[b].
struct ChannelTables {
  std::array<std::uint32_t, 256> red, green, blue;
  explicit ChannelTables(const TrueColorLayout& layout) {
    for (int v = 0; v < 256; ++v) {
      const auto b = static_cast<std::uint8_t>(v);
      red[b] = Place(layout.redMask, b);
      green[b] = Place(layout.greenMask, b);
      blue[b] = Place(layout.blueMask, b);
    }
  }
};

}  // namespace

std::uint32_t TrueColorPixel(const TrueColorLayout& layout, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return Place(layout.redMask, r) | Place(layout.greenMask, g) | Place(layout.blueMask, b);
}

void ConvertTrueColor(const TPixelView& src, const TRect& area, const TrueColorLayout& layout,
                      std::uint8_t* dst, std::ptrdiff_t dstStride) {
  const auto width = static_cast<std::size_t>(area.Width());
  const bool fast = Is888(layout);
  if (src.format == pf8bit) {
    if (fast && IsGrayRamp(src.colors)) {
      for (int y = 0; y < area.Height(); ++y)
        ExpandGrayRow(src.Row(area.Top + y) + area.Left, dst + dstStride * y, width);
      return;
    }
    const auto table = TableOf(src, layout);
    IndexedRows(src, area, table, layout.bitsPerPixel, dst, dstStride);
    return;
  }
  if (fast) {
    for (int y = 0; y < area.Height(); ++y)
      ExpandBgrRow(src.Row(area.Top + y) + 3 * area.Left, dst + dstStride * y, width);
    return;
  }
  const ChannelTables tables(layout);
  for (int y = 0; y < area.Height(); ++y)
    ChannelsToWordBytesRow(src.Row(area.Top + y) + 3 * area.Left, tables.red.data(), tables.green.data(),
                           tables.blue.data(), layout.bitsPerPixel, dst + dstStride * y, width);
}

void ConvertThroughTable(const TPixelView& src, const TRect& area, std::span<const std::uint32_t> table,
                         int bitsPerPixel, std::uint8_t* dst, std::ptrdiff_t dstStride) {
  if (src.format == pf8bit) {
    IndexedRows(src, area, table, bitsPerPixel, dst, dstStride);
    return;
  }
  const auto width = static_cast<std::size_t>(area.Width());
  for (int y = 0; y < area.Height(); ++y)
    CubeToWordBytesRow(src.Row(area.Top + y) + 3 * area.Left, table, bitsPerPixel, dst + dstStride * y,
                       width);
}

}  // namespace gv::x11
