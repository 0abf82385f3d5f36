// TBitmap: pixels of 8 or 24 bits, their colour table and palette, shared until written.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/graphics/graphics.h"
#include "platform/pixels/halftone.h"
#include "platform/pixels/pixelrows.h"
#include "platform/pixels/pixelstore.h"

namespace gv {

namespace {

// Raised in the constructor and lowered in the destructor, so it counts bitmap objects; several
// may share one image.
long live_bitmaps = 0;

// The pixel store counts bytes; a bitmap speaks of its format.
int BytesPerPixel(TPixelFormat format) { return format == pf8bit ? 1 : 3; }
TPixelFormat FormatOf(const TBitmapImage& image) { return image.bytes_per_pixel == 1 ? pf8bit : pf24bit; }

}  // namespace

long LiveBitmaps() { return live_bitmaps; }

// A new bitmap holds a real image of 0 by 0 pixels at 24 bits, so image_ is set from the start and
// the other methods use it without a null check.
TBitmap::TBitmap() : image_(std::make_shared<TBitmapImage>(0, 0, BytesPerPixel(pf24bit))) { ++live_bitmaps; }

TBitmap::~TBitmap() {
  DeleteObject(palette_);
  --live_bitmaps;
}

bool TBitmap::Empty() const { return image_->Empty(); }
int TBitmap::Width() const { return image_->width; }
int TBitmap::Height() const { return image_->height; }
TPixelFormat TBitmap::PixelFormat() const { return FormatOf(*image_); }
std::ptrdiff_t TBitmap::RowStride() const { return image_->stride; }
std::span<const PALETTEENTRY> TBitmap::Colors() const {
  if (FormatOf(*image_) != pf8bit) return {};
  return colors_;
}

// Compares the addresses of the pixels, not their values. An empty bitmap answers false even right
// after Assign gave it the other's image.
bool TBitmap::SharesPixelsWith(const TBitmap& other) const {
  return !Empty() && image_->bits == other.image_->bits;
}

void TBitmap::Assign(const TPersistent& Source) {
  if (const auto* source = dynamic_cast<const TBitmap*>(&Source)) {
    if (source == this) return;
    // Each bitmap deletes its own palette, so the handle must be copied; the pixels are only
    // shared until ScanLine asks to write.
    HPALETTE palette = CopyPalette(source->palette_);
    image_ = source->image_;
    colors_ = source->colors_;
    ReplacePalette(palette);
    return;
  }
  TGraphic::Assign(Source);
}

void TBitmap::AssignTo(TPersistent& Dest) const {
  if (auto* dest = dynamic_cast<TBitmap*>(&Dest)) {
    dest->Assign(*this);
    return;
  }
  TGraphic::AssignTo(Dest);
}

void TBitmap::ReadData(TStream&) { throw EReadError("A bitmap cannot be read from a picture record"); }

// The old pixels are dropped, not copied or scaled, while format, palette and an existing colour
// table stay. An unchanged size leaves the pixels alone.
void TBitmap::SetSize(int width, int height) {
  if (width == Width() && height == Height()) return;
  image_ = std::make_shared<TBitmapImage>(width, height, BytesPerPixel(PixelFormat()));
  if (PixelFormat() == pf8bit && colors_.empty())
    colors_.assign(HalftoneColors().begin(), HalftoneColors().end());
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == PixelFormat()) return;
  const TBitmapImage& from = *image_;
  auto to = std::make_shared<TBitmapImage>(from.width, from.height, BytesPerPixel(format),
                                           TBitmapImage::Fill::Caller);
  if (format == pf8bit) {
    // Each colour goes to the nearest colour of the halftone cube.
    colors_.assign(HalftoneColors().begin(), HalftoneColors().end());
    for (int y = 0; y < from.height; ++y)
      HalftoneRow(from.Row(y), to->Row(y), static_cast<std::size_t>(from.width));
  } else {
    // Entries beyond a short colour table stay zero, so with 16 colours a pixel of index 200 still
    // reads inside the table and turns black.
    std::array<PALETTEENTRY, 256> table{};
    std::copy_n(colors_.begin(), std::min<std::size_t>(colors_.size(), 256), table.begin());
    for (int y = 0; y < from.height; ++y)
      IndexToBgrRow(from.Row(y), table.data(), to->Row(y), static_cast<std::size_t>(from.width));
    colors_.clear();
    ReplacePalette(nullptr);
  }
  // Comes last because from refers to the image held here until the rows are converted.
  image_ = std::move(to);
}

void TBitmap::SetPalette(HPALETTE palette) {
  // Without this return, setting the palette already held would delete it and keep the dead
  // handle.
  if (palette == palette_) return;
  if (PixelFormat() == pf8bit && palette != nullptr) {
    const auto entries = PaletteEntries(palette);
    colors_.assign(entries.begin(), entries.end());
  }
  ReplacePalette(palette);
}

void TBitmap::ReplacePalette(HPALETTE palette) { DeleteObject(std::exchange(palette_, palette)); }

// Gives this bitmap pixels of its own before a write; the other holders keep the old image. A sole
// owner copies nothing.
void TBitmap::Unshare() {
  if (image_.use_count() == 1) return;
  const TBitmapImage& from = *image_;
  auto copy = std::make_shared<TBitmapImage>(from.width, from.height, from.bytes_per_pixel,
                                             TBitmapImage::Fill::Caller);
  if (!from.Empty())
    std::memcpy(copy->bits, from.bits,
                static_cast<std::size_t>(from.stride) * static_cast<std::size_t>(from.height));
  image_ = std::move(copy);
}

// Fetch the row again after an Assign from this bitmap: the image is then shared, and writing
// through an older span would change both.
std::span<std::uint8_t> TBitmap::ScanLine(int row) {
  if (row < 0 || row >= Height() || Empty()) throw EInvalidGraphic("Scan line index out of range");
  Unshare();
  return {image_->Row(row), image_->RowBytes()};
}

// Reads without unsharing. A non-const bitmap picks the overload above, which copies shared pixels
// even for a mere read.
std::span<const std::uint8_t> TBitmap::ScanLine(int row) const {
  if (row < 0 || row >= Height() || Empty()) throw EInvalidGraphic("Scan line index out of range");
  return {image_->Row(row), image_->RowBytes()};
}

// The view borrows the pixels and palette without holding a share of the image, so use it before
// the bitmap is changed or destroyed.
TPixelView TBitmap::View() const {
  const TBitmapImage& image = *image_;
  return {image.width, image.height, FormatOf(image), image.bits, image.stride, Colors(), palette_};
}

// Only the top left corner of rect counts; the pixels are not scaled to its width and height.
void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
  if (!Empty()) canvas.Surface().DrawPixels(rect.Left, rect.Top, View());
}

}  // namespace gv
