/*
 * Holds 8-bit and 24-bit bitmaps in memory, draws them onto a surface of 32-bit words, and finds
 * graphic classes by name or file extension. A TBitmap reaches its pixels through a shared pointer
 * to a TBitmapImage: Assign passes the pointer on, and the writable ScanLine first copies a store
 * that another bitmap also holds. Drawing goes from TCanvas::Draw through the graphic's own Draw
 * to the surface's DrawPixels, which clips the pixels and converts them. Released pixel blocks
 * wait in a short list for stores whose caller overwrites every pixel. A class must be registered
 * before TPicture::ReadData can create it from the name in a stream.
 */
#include "platform/graphics.h"

#include "platform/halftone.h"
#include "platform/pixelrows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace gv {

// ---------------------------------------------------------------------------------------------
// Colours

std::uint32_t ColorToRGB(TColor color) {
  switch (color) {
    case clBtnFace:
      return RGBValue(192, 192, 192);
    case clBtnShadow:
      return RGBValue(128, 128, 128);
    case clBtnHighlight:
      return RGBValue(255, 255, 255);
    case cl3DLight:
      return RGBValue(223, 223, 223);
    case cl3DDkShadow:
    case clBtnText:
    case clWindowText:
      return RGBValue(0, 0, 0);
    case clWindow:
      return RGBValue(255, 255, 255);
    default:
      // Any other value is taken as a plain colour without its top byte: 0x01234567 becomes
      // 0x234567.
      return static_cast<std::uint32_t>(color) & 0xFFFFFF;
  }
}

namespace {

// Red goes highest and the top byte stays 0: (192, 128, 0) gives 0xC08000.
constexpr std::uint32_t ToXRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

// The halftone palette: the colour cube of platform/halftone.h and 40 grays.
const std::array<PALETTEENTRY, 256>& HalftoneColors() {
  static const auto table = [] {
    std::array<PALETTEENTRY, 256> t{};
    int i = 0;
    for (; i < kCubeSize; ++i) t[static_cast<std::size_t>(i)] = CubeColor(i);
    // The grays run from 1 * 255 / 41 = 6 to 40 * 255 / 41 = 248, so none of them is pure black or
    // white.
    for (int k = 1; i < 256; ++k) {
      const auto v = static_cast<std::uint8_t>(k * 255 / 41);
      t[static_cast<std::size_t>(i++)] = {v, v, v, 0};
    }
    return t;
  }();
  return table;
}

int BytesPerPixel(TPixelFormat format) { return format == pf8bit ? 1 : 3; }

long live_bitmaps = 0;
// Stores without pixels count too. Release reads this to decide whether the spare blocks may stay.
long live_images = 0;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pixel storage

namespace {

// The pixel blocks of the stores released last, kept for the next stores of the same sizes. A
// press makes and releases the same few stores each time (a 24-bit copy, an 8-bit copy); taking
// the same blocks again keeps the heap from fragmenting around them, so memory stays flat from
// one press to the next. The blocks go when the last store does.
struct TSpareBlock {
  std::uint8_t* block = nullptr;
  std::size_t size = 0;
};
// A slot whose block was taken stays in its place with a null pointer until later releases push it
// out.
std::array<TSpareBlock, 4> spares;  // newest first

// Only an exactly equal size fits. The block still holds its old pixels, so it must not go to a
// store that has to start black.
std::uint8_t* TakeSpare(std::size_t size) {
  for (TSpareBlock& s : spares)
    if (s.block != nullptr && s.size == size) return std::exchange(s.block, nullptr);
  return nullptr;
}

void Release(std::uint8_t* block, std::size_t size) {
  // The oldest block is freed before the shift overwrites its slot, or it would leak. An empty
  // slot does no harm, as free ignores null.
  std::free(spares.back().block);
  std::move_backward(spares.begin(), spares.end() - 1, spares.end());
  spares.front() = {block, size};
  // The block just put in front is freed here as well.
  if (live_images == 0)
    for (TSpareBlock& s : spares) std::free(std::exchange(s.block, nullptr));
}

}  // namespace

struct TBitmapImage {
  // The pixels start black, unless the caller says it writes every one of them itself.
  enum class Fill { Black, Caller };

  // A width or height of 0 gives a store without a block: bits stays null, stride and size stay 0.
  TBitmapImage(int w, int h, TPixelFormat f, Fill fill = Fill::Black) : width(w), height(h), format(f) {
    if (w < 0 || h < 0) throw EInvalidGraphic("Invalid bitmap size");
    if (w > 0 && h > 0) {
      const auto row = static_cast<std::size_t>(w) * static_cast<std::size_t>(BytesPerPixel(f));
      // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and (15 + 3)
      // & ~3 makes the stride 16.
      const std::size_t padded = (row + 3) & ~std::size_t{3};
      // Dividing the limit by h tests the total size without forming a product that could wrap
      // around.
      if (padded >
          static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) / static_cast<std::size_t>(h))
        throw EOutOfMemory();
      stride = static_cast<std::ptrdiff_t>(padded);
      size = padded * static_cast<std::size_t>(h);
      // The hook is asked even when a spare block would serve. With no hook set, every size goes
      // on to the allocation.
      if (PixelStoreAllowed != nullptr && !PixelStoreAllowed(size)) throw EOutOfMemory();
      // calloc: large blocks come zeroed from the kernel, so black costs nothing up front.
      bits = fill == Fill::Black ? static_cast<std::uint8_t*>(std::calloc(size, 1)) : TakeSpare(size);
      if (bits == nullptr && fill == Fill::Caller) bits = static_cast<std::uint8_t*>(std::malloc(size));
      if (bits == nullptr) throw EOutOfMemory();
    }
    // Counted last, because a constructor that throws gets no destructor call to take the count
    // down again.
    ++live_images;
  }
  ~TBitmapImage() {
    // The count has to drop before Release, which empties the spare list only when it reads 0.
    --live_images;
    if (bits != nullptr) Release(bits, size);
  }
  TBitmapImage(const TBitmapImage&) = delete;
  TBitmapImage& operator=(const TBitmapImage&) = delete;

  bool Empty() const { return bits == nullptr; }
  // Checks nothing: y must lie in 0 to height - 1 and the store must have pixels. The bytes from
  // RowBytes() up to stride are padding.
  std::uint8_t* Row(int y) const { return bits + stride * y; }
  std::size_t RowBytes() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(BytesPerPixel(format));
  }

  int width;
  int height;
  TPixelFormat format;
  std::ptrdiff_t stride = 0;
  std::size_t size = 0;
  std::uint8_t* bits = nullptr;  // owned: released through Release
};

bool (*PixelStoreAllowed)(std::size_t bytes) = nullptr;

long LiveBitmaps() { return live_bitmaps; }
// Can be lower than LiveBitmaps: after b.Assign(a), two bitmaps hold one store.
long LiveBitmapImages() { return live_images; }

// ---------------------------------------------------------------------------------------------
// TBitmap

TBitmap::TBitmap() : image_(std::make_shared<TBitmapImage>(0, 0, pf24bit)) { ++live_bitmaps; }

TBitmap::~TBitmap() {
  DeleteObject(palette_);
  --live_bitmaps;
}

bool TBitmap::Empty() const { return image_->Empty(); }
int TBitmap::Width() const { return image_->width; }
int TBitmap::Height() const { return image_->height; }
TPixelFormat TBitmap::PixelFormat() const { return image_->format; }
std::ptrdiff_t TBitmap::RowStride() const { return image_->stride; }
std::span<const PALETTEENTRY> TBitmap::Colors() const {
  if (image_->format != pf8bit) return {};
  return colors_;
}

// Two empty bitmaps both have null bits, so without the Empty test they would seem to share.
bool TBitmap::SharesPixelsWith(const TBitmap& other) const {
  return !Empty() && image_->bits == other.image_->bits;
}

void TBitmap::Assign(const TPersistent& Source) {
  if (const auto* source = dynamic_cast<const TBitmap*>(&Source)) {
    if (source == this) return;
    // Each bitmap deletes its own palette, so the handle cannot be shared as the pixels are. It is
    // copied first, so that a failed allocation here leaves this bitmap unchanged.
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
    // Assign takes its bitmap branch for this source, so the call cannot come back here.
    dest->Assign(*this);
    return;
  }
  TGraphic::AssignTo(Dest);
}

void TBitmap::ReadData(TStream&) { throw EReadError("A bitmap cannot be read from a picture record"); }

void TBitmap::SetSize(int width, int height) {
  if (width == Width() && height == Height()) return;
  // The old pixels are not carried over. All bytes of the new store are 0, which is black at 24
  // bits and colour 0 of the table at 8 bits. Bitmaps that shared the old store keep it.
  image_ = std::make_shared<TBitmapImage>(width, height, PixelFormat());
  if (PixelFormat() == pf8bit && colors_.empty())
    colors_.assign(HalftoneColors().begin(), HalftoneColors().end());
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == PixelFormat()) return;
  const TBitmapImage& from = *image_;
  // from refers to the store that image_ holds, so image_ is replaced only after the last row is
  // converted. The new store may start with old bytes, and the loops below write each pixel of it.
  auto to = std::make_shared<TBitmapImage>(from.width, from.height, format, TBitmapImage::Fill::Caller);
  if (format == pf8bit) {
    // Each colour goes to the nearest colour of the halftone cube.
    colors_.assign(HalftoneColors().begin(), HalftoneColors().end());
    for (int y = 0; y < from.height; ++y)
      HalftoneRow(from.Row(y), to->Row(y), static_cast<std::size_t>(from.width));
  } else {
    // The full 256 entries let any index byte be looked up. With 16 colours in the table, index 20
    // gives black.
    std::array<PALETTEENTRY, 256> table{};
    std::copy_n(colors_.begin(), std::min<std::size_t>(colors_.size(), 256), table.begin());
    for (int y = 0; y < from.height; ++y) {
      const std::uint8_t* s = from.Row(y);
      std::uint8_t* d = to->Row(y);
      for (int x = 0; x < from.width; ++x, d += 3) {
        const PALETTEENTRY& e = table[s[x]];
        d[0] = e.peBlue;
        d[1] = e.peGreen;
        d[2] = e.peRed;
      }
    }
    colors_.clear();
    ReplacePalette(nullptr);
  }
  image_ = std::move(to);
}

// Takes ownership of the handle. At 8 bits its entries become the colour table while the index
// bytes stay, so the same pixels show new colours; nullptr drops the handle but keeps the table.
void TBitmap::SetPalette(HPALETTE palette) {
  // Without this return, ReplacePalette would delete the very handle it is to keep.
  if (palette == palette_) return;
  if (PixelFormat() == pf8bit && palette != nullptr) {
    const auto entries = PaletteEntries(palette);
    colors_.assign(entries.begin(), entries.end());
  }
  ReplacePalette(palette);
}

void TBitmap::ReplacePalette(HPALETTE palette) { DeleteObject(std::exchange(palette_, palette)); }

// Gives this bitmap a store of its own before a write. The copy has the same width and format and
// so the same stride, which lets one memcpy take all rows with their padding.
void TBitmap::Unshare() {
  if (image_.use_count() == 1) return;
  const TBitmapImage& from = *image_;
  auto copy =
      std::make_shared<TBitmapImage>(from.width, from.height, from.format, TBitmapImage::Fill::Caller);
  if (!from.Empty())
    std::memcpy(copy->bits, from.bits,
                static_cast<std::size_t>(from.stride) * static_cast<std::size_t>(from.height));
  image_ = std::move(copy);
}

std::span<std::uint8_t> TBitmap::ScanLine(int row) {
  // The Empty test matters for a bitmap 0 wide and 5 high: row 2 is in range, yet there is no
  // block.
  if (row < 0 || row >= Height() || Empty()) throw EInvalidGraphic("Scan line index out of range");
  // Copies the whole store if it is shared, even when the caller only reads; the const overload
  // never copies. Take a new span after the bitmap has been assigned to another, as an older one
  // points into pixels both now hold.
  Unshare();
  return {image_->Row(row), image_->RowBytes()};
}

std::span<const std::uint8_t> TBitmap::ScanLine(int row) const {
  if (row < 0 || row >= Height() || Empty()) throw EInvalidGraphic("Scan line index out of range");
  return {image_->Row(row), image_->RowBytes()};
}

TPixelView TBitmap::View() const {
  const TBitmapImage& image = *image_;
  return {image.width, image.height, image.format, image.bits, image.stride, Colors()};
}

// Only the top left corner of rect is used: the pixels are drawn at their own size, not stretched.
void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
  if (!Empty()) canvas.Surface().DrawPixels(rect.Left, rect.Top, View());
}

// ---------------------------------------------------------------------------------------------
// Canvas and memory surface

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (graphic == nullptr || graphic->Empty()) return;
  graphic->Draw(*this, {x, y, x + graphic->Width(), y + graphic->Height()});
}

// The size of pixels_ is worked out from width_ and height_, so the class must declare those two
// first. A negative size counts as 0.
TMemorySurface::TMemorySurface(int width, int height, TColor background)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(std::make_unique<std::uint32_t[]>(static_cast<std::size_t>(width_) *
                                                static_cast<std::size_t>(height_))) {
  FillRect({0, 0, width_, height_}, background);
}

std::uint32_t TMemorySurface::Pixel(int x, int y) const {
  // Outside the surface the result is 0, the same word as black.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

void TMemorySurface::FillRect(const TRect& rect, TColor color) {
  const std::uint32_t rgb = ColorToRGB(color);
  const std::uint32_t value = ToXRGB(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
  // Clipping to the surface keeps the index below in range. Right and Bottom are exclusive.
  const TRect area = rect.Intersect({0, 0, width_, height_});
  for (int y = area.Top; y < area.Bottom; ++y)
    for (int x = area.Left; x < area.Right; ++x)
      pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] =
          value;
}

void TMemorySurface::DrawPixels(int x, int y, const TPixelView& pixels) {
  // With x = -2, a width of 5 and a surface 10 wide, x0 is 0 and x1 is 3: count is 3 and skip is
  // 2, the source pixels cut off at the left.
  const int x0 = std::max(x, 0), x1 = std::min(x + pixels.width, width_);
  const int y0 = std::max(y, 0), y1 = std::min(y + pixels.height, height_);
  // A negative width would become a huge count once cast to size_t. Rows need no such test, as
  // their loops simply do not run.
  if (x0 >= x1) return;
  const auto count = static_cast<std::size_t>(x1 - x0);
  const auto skip = static_cast<std::size_t>(x0 - x);
  const auto target = [&](int row) {
    return &pixels_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
                    static_cast<std::size_t>(x0)];
  };

  // The words' bytes are blue, green, red, 0 where the machine is little-endian.
  constexpr bool kBgrxWords = std::endian::native == std::endian::little;
  const auto bytes = [&](int row) { return reinterpret_cast<std::uint8_t*>(target(row)); };
  if (pixels.format == pf24bit && kBgrxWords) {
    for (int row = y0; row < y1; ++row) ExpandBgrRow(pixels.Row(row - y) + 3 * skip, bytes(row), count);
  } else if (pixels.format == pf24bit) {
    for (int row = y0; row < y1; ++row) {
      const std::uint8_t* s = pixels.Row(row - y) + 3 * skip;
      std::uint32_t* d = target(row);
      for (std::size_t i = 0; i < count; ++i, s += 3) d[i] = ToXRGB(s[2], s[1], s[0]);
    }
  } else if (kBgrxWords && IsGrayRamp(pixels.colors)) {
    // ExpandGrayRow is given the index bytes and no colour table, so only tables that IsGrayRamp
    // accepts may come this way.
    for (int row = y0; row < y1; ++row) ExpandGrayRow(pixels.Row(row - y) + skip, bytes(row), count);
  } else {
    // Converting the colours once leaves one lookup a pixel. Indexes beyond the colour table draw
    // black.
    std::array<std::uint32_t, 256> table{};
    for (std::size_t i = 0; i < pixels.colors.size() && i < table.size(); ++i)
      table[i] = ToXRGB(pixels.colors[i].peRed, pixels.colors[i].peGreen, pixels.colors[i].peBlue);
    for (int row = y0; row < y1; ++row) {
      const std::uint8_t* s = pixels.Row(row - y) + skip;
      std::uint32_t* d = target(row);
      for (std::size_t i = 0; i < count; ++i) d[i] = table[s[i]];
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Pictures and the registry of graphic classes

namespace {

struct TFileFormat {
  std::string extension;  // lower case
  std::string description;
  TGraphicClass graphicClass;
};

// A local static is built on first use, so a format can be registered even while other globals are
// still being initialised.
std::vector<TFileFormat>& FileFormats() {
  static std::vector<TFileFormat> formats;
  return formats;
}

// Changes only A to Z, whatever the locale; other bytes pass through.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A leading dot is not stripped, so it must be there both at registration and here, or in neither.
// The pointer lasts only until a new format is added, which may move the vector's elements.
const TFileFormat* FindFormat(std::string_view extension) {
  const std::string ext = Lower(extension);
  for (const TFileFormat& f : FileFormats())
    if (f.extension == ext) return &f;
  return nullptr;
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) { graphic_ = std::move(graphic); }

void TPicture::RegisterFileFormat(std::string_view extension, std::string_view description,
                                  TGraphicClass graphicClass) {
  const std::string ext = Lower(extension);
  // Registering an extension again replaces its entry in place, so each extension is listed once:
  // "JPG" after "jpg" overwrites it.
  for (TFileFormat& f : FileFormats())
    if (f.extension == ext) {
      f = {ext, std::string(description), graphicClass};
      return;
    }
  FileFormats().push_back({ext, std::string(description), graphicClass});
}

// The name must match in case, unlike an extension. If several extensions share a class name, the
// first entry is returned.
const TGraphicClass* TPicture::FindClass(std::string_view className) {
  for (const TFileFormat& f : FileFormats())
    if (f.graphicClass.name == className) return &f.graphicClass;
  return nullptr;
}

const TGraphicClass* TPicture::FindExtension(std::string_view extension) {
  const TFileFormat* f = FindFormat(extension);
  return f ? &f->graphicClass : nullptr;
}

std::string TPicture::FileFormatDescription(std::string_view extension) {
  const TFileFormat* f = FindFormat(extension);
  return f ? f->description : std::string();
}

// The record is a length byte, that many bytes of class name, then the graphic's own data: 3, 'A',
// 'B', 'C' names the class "ABC".
void TPicture::ReadData(TStream& stream) {
  std::uint8_t length = 0;
  stream.ReadBuffer(&length, 1);
  std::string name(length, '\0');
  stream.ReadBuffer(name.data(), length);
  const TGraphicClass* graphicClass = FindClass(name);
  if (graphicClass == nullptr) throw EInvalidGraphic("Unknown picture class '" + name + "'");
  std::unique_ptr<TGraphic> graphic = graphicClass->create();
  graphic->ReadData(stream);
  // Replaced only once everything has been read, so an exception on the way leaves the former
  // graphic in place.
  graphic_ = std::move(graphic);
}

}  // namespace gv
