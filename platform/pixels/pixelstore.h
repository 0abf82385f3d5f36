// The pixel storage behind bitmaps, shared between copies until one writes: rows of 1 or 3
// bytes a pixel in blocks that come from a small pool of the blocks released last; the count of
// stores alive, and the hook through which a test refuses an allocation. Bitmaps use it; the
// program's own code does not.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gv {

struct TBitmapImage {
  // The pixels start black, unless the caller says it writes every one of them itself.
  enum class Fill { Black, Caller };

  // bpp, the bytes per pixel, is 1 (colour-table indices) or 3 (blue, green, red). An empty store
  // when w or h is 0; EInvalidGraphic for a negative size, EOutOfMemory when the pixels cannot be
  // had.
  TBitmapImage(int w, int h, int bpp, Fill fill = Fill::Black);
  ~TBitmapImage();
  TBitmapImage(const TBitmapImage&) = delete;
  TBitmapImage& operator=(const TBitmapImage&) = delete;

  bool Empty() const { return bits == nullptr; }
  std::uint8_t* Row(int y) const { return bits + stride * y; }
  std::size_t RowBytes() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes_per_pixel);
  }

  int width;
  int height;
  int bytes_per_pixel;
  std::ptrdiff_t stride = 0;  // row bytes padded to a multiple of four
  std::size_t size = 0;
  std::uint8_t* bits = nullptr;  // owned: handed back to the pool when the store goes
};

// Pixel stores alive now; tests use it to show that nothing leaks.
long LiveBitmapImages();

// Asked before each pixel store is allocated, with its size in bytes; when it answers false the
// allocation fails as if memory had run out. Null in the program; a test build sets it to show
// what a failed allocation does.
extern bool (*PixelStoreAllowed)(std::size_t bytes);

}  // namespace gv
