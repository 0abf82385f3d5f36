// Pixel stores and the pool of blocks they are made from.
#include "platform/pixels/pixelstore.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/classes/classes.h"

namespace gv {

namespace {

long live_images = 0;

// The pixel blocks of the stores released last, kept for the next stores of the same sizes. A
// press makes and releases the same few stores each time (a 24-bit copy, an 8-bit copy); taking
// the same blocks again keeps the heap from fragmenting around them, so memory stays flat from
// one press to the next. The blocks go when the last store does.
struct TSpareBlock {
  std::uint8_t* block = nullptr;
  std::size_t size = 0;
};
std::array<TSpareBlock, 4> spares;  // newest first

std::uint8_t* TakeSpare(std::size_t size) {
  for (TSpareBlock& s : spares)
    if (s.block != nullptr && s.size == size) return std::exchange(s.block, nullptr);
  return nullptr;
}

void Release(std::uint8_t* block, std::size_t size) {
  std::free(spares.back().block);
  std::move_backward(spares.begin(), spares.end() - 1, spares.end());
  spares.front() = {block, size};
  if (live_images == 0)
    for (TSpareBlock& s : spares) std::free(std::exchange(s.block, nullptr));
}

}  // namespace

TBitmapImage::TBitmapImage(int w, int h, int bpp, Fill fill) : width(w), height(h), bytes_per_pixel(bpp) {
  if (w < 0 || h < 0) throw EInvalidGraphic("Invalid bitmap size");
  if (w > 0 && h > 0) {
    const auto row = static_cast<std::size_t>(w) * static_cast<std::size_t>(bytes_per_pixel);
    const std::size_t padded = (row + 3) & ~std::size_t{3};
    if (padded >
        static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) / static_cast<std::size_t>(h))
      throw EOutOfMemory();
    stride = static_cast<std::ptrdiff_t>(padded);
    size = padded * static_cast<std::size_t>(h);
    if (PixelStoreAllowed != nullptr && !PixelStoreAllowed(size)) throw EOutOfMemory();
    // calloc: large blocks come zeroed from the kernel, so black costs nothing up front.
    bits = fill == Fill::Black ? static_cast<std::uint8_t*>(std::calloc(size, 1)) : TakeSpare(size);
    if (bits == nullptr && fill == Fill::Caller) bits = static_cast<std::uint8_t*>(std::malloc(size));
    if (bits == nullptr) throw EOutOfMemory();
  }
  ++live_images;
}

TBitmapImage::~TBitmapImage() {
  --live_images;
  if (bits != nullptr) Release(bits, size);
}

bool (*PixelStoreAllowed)(std::size_t bytes) = nullptr;

long LiveBitmapImages() { return live_images; }

}  // namespace gv
