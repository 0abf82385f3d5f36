// Turning bitmaps into the pixel words of a screen. Pure arithmetic: no display needed, so the
// conversions can be checked without an X server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/graphics/graphics.h"
#include "platform/pixels/halftone.h"

namespace gv::x11 {

// The layout of a TrueColor pixel: where each channel sits, and how wide a pixel is in an
// image row. Words are stored least significant byte first.
struct TrueColorLayout {
  int bitsPerPixel = 32;  // 8, 16, 24 or 32
  std::uint32_t redMask = 0xFF0000;
  std::uint32_t greenMask = 0x00FF00;
  std::uint32_t blueMask = 0x0000FF;
};

std::uint32_t TrueColorPixel(const TrueColorLayout& layout, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Writes area (in src's coordinates, inside src) into dst, row y of the area starting at
// dst + y * dstStride.
void ConvertTrueColor(const TPixelView& src, const TRect& area, const TrueColorLayout& layout,
                      std::uint8_t* dst, std::ptrdiff_t dstStride);

// For screens with a colormap: every pixel goes through a table of pixel values. An 8-bit source
// indexes the table by its colour index; a 24-bit source by the index of its nearest colour of the
// halftone cube (platform/pixels/halftone.h), so the table has kCubeSize entries for it.
void ConvertThroughTable(const TPixelView& src, const TRect& area, std::span<const std::uint32_t> table,
                         int bitsPerPixel, std::uint8_t* dst, std::ptrdiff_t dstStride);

}  // namespace gv::x11
