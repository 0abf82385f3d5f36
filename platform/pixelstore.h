// Inside the platform: the pixel storage behind bitmaps, shared between copies until one
// writes. Stores come from a small pool of the blocks released last.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/graphics.h"

namespace gv {

constexpr int BytesPerPixel(TPixelFormat format) { return format == pf8bit ? 1 : 3; }

struct TBitmapImage {
  // The pixels start black, unless the caller says it writes every one of them itself.
  enum class Fill { Black, Caller };

  // An empty store when w or h is 0; EInvalidGraphic for a negative size, EOutOfMemory when the
  // pixels cannot be had.
  TBitmapImage(int w, int h, TPixelFormat f, Fill fill = Fill::Black);
  ~TBitmapImage();
  TBitmapImage(const TBitmapImage&) = delete;
  TBitmapImage& operator=(const TBitmapImage&) = delete;

  bool Empty() const { return bits == nullptr; }
  std::uint8_t* Row(int y) const { return bits + stride * y; }
  std::size_t RowBytes() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(BytesPerPixel(format));
  }

  int width;
  int height;
  TPixelFormat format;
  std::ptrdiff_t stride = 0;  // row bytes padded to a multiple of four
  std::size_t size = 0;
  std::uint8_t* bits = nullptr;  // owned: handed back to the pool when the store goes
};

}  // namespace gv
