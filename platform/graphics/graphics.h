// Graphics: colours, bitmaps, graphics of any kind, pictures, canvases and their surfaces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/classes.h"
#include "platform/gdi/gdi.h"

namespace gv {

// A colour as 0x00BBGGRR, or a system colour (high byte 0x80) that the platform resolves.
enum TColor : std::uint32_t {
  clBlack = 0x000000,
  clWhite = 0xFFFFFF,
  clBtnFace = 0x8000000F,
  clBtnShadow = 0x80000010,
  clBtnText = 0x80000012,
  clBtnHighlight = 0x80000014,
  cl3DDkShadow = 0x80000015,
  cl3DLight = 0x80000016,
  clWindowText = 0x80000008,
  clWindow = 0x80000005,
};
constexpr bool IsSystemColor(TColor color) { return (static_cast<std::uint32_t>(color) >> 24) == 0x80; }
// A system colour's number in the window system's table of colours.
constexpr int ColorIndex(TColor color) { return static_cast<int>(static_cast<std::uint32_t>(color) & 0xFF); }
// The RGB value (0x00BBGGRR) of a colour; a system colour as the installed source answers it
// now, or in the classic scheme while none is installed.
std::uint32_t ColorToRGB(TColor color);
constexpr std::uint8_t RedOf(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb); }
constexpr std::uint8_t GreenOf(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb >> 8); }
constexpr std::uint8_t BlueOf(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb >> 16); }
constexpr std::uint32_t RGBValue(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return r | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16);
}

// The system colours of the classic scheme (button face 192, 192, 192 and its shades, black text on
// white) as 0x00BBGGRR: what a window system without colours of its own answers. index is the
// colour's number in the system's table, the low byte of a system TColor; an unknown one is black.
std::uint32_t ClassicSystemColor(int index);

// Where system colours come from: the window half installs its display's answer while it has a
// display, and takes it away (nullptr) when the display closes. Until then, and in programs that
// open none (tests drawing in memory), ColorToRGB answers the classic scheme.
using SystemColorSource = std::uint32_t (*)(int index);
void SetSystemColorSource(SystemColorSource source);

// The display's depth, in bits per pixel times colour planes, for graphics that decode for it (a
// JPEG is quantised to a palette at 8 bits or fewer). The window half installs its screen's
// answer and takes it away (nullptr) when the screen goes; until then, and in programs with no
// screen, the depth is 24.
using DisplayDepthSource = int (*)();
void SetDisplayDepthSource(DisplayDepthSource source);
int DisplayBitsPerPixel();

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // Right and Bottom exclusive
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  // The part that both cover; Empty() when they do not meet.
  TRect Intersect(const TRect& other) const {
    return {std::max(Left, other.Left), std::max(Top, other.Top), std::min(Right, other.Right),
            std::min(Bottom, other.Bottom)};
  }
  // The smallest rectangle that covers both; an empty rectangle adds nothing.
  TRect Union(const TRect& other) const {
    if (other.Empty()) return *this;
    if (Empty()) return other;
    return {std::min(Left, other.Left), std::min(Top, other.Top), std::max(Right, other.Right),
            std::max(Bottom, other.Bottom)};
  }
};

// What is left of area once the holes are taken out of it, as rectangles that do not meet.
std::vector<TRect> Subtract(const TRect& area, std::span<const TRect> holes);

enum class TPixelFormat { pf8bit, pf24bit };
using enum TPixelFormat;

// A read-only view of pixels for a surface to draw: rows top-down, `stride` bytes apart;
// 8-bit pixels index `colors`, 24-bit pixels are blue, green, red.
struct TPixelView {
  int width = 0;
  int height = 0;
  TPixelFormat format = pf24bit;
  const std::uint8_t* bits = nullptr;
  std::ptrdiff_t stride = 0;
  std::span<const PALETTEENTRY> colors;
  // The palette the pixels were made for, if any: realised on screens that have palettes.
  HPALETTE palette = nullptr;
  const std::uint8_t* Row(int y) const { return bits + stride * y; }
};

// Where a canvas draws: a window on the screen, or memory.
class TSurface {
 public:
  virtual ~TSurface() = default;
  // Copies the pixels unscaled with their top-left corner at (x, y), clipped to the surface.
  virtual void DrawPixels(int x, int y, const TPixelView& pixels) = 0;
  virtual void FillRect(const TRect& rect, TColor color) = 0;
};

// Pixels in memory as 0x00RRGGBB words: for tests and screenshots.
class TMemorySurface final : public TSurface {
 public:
  TMemorySurface(int width, int height, TColor background = clBtnFace);
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t Pixel(int x, int y) const;  // 0x00RRGGBB
  void DrawPixels(int x, int y, const TPixelView& pixels) override;
  void FillRect(const TRect& rect, TColor color) override;

 private:
  int width_;
  int height_;
  std::unique_ptr<std::uint32_t[]> pixels_;
};

class TGraphic;

class TCanvas {
 public:
  explicit TCanvas(TSurface& surface) : surface_(&surface) {}
  // Draws graphic unscaled with its top-left corner at (x, y); an empty graphic draws nothing.
  void Draw(int x, int y, TGraphic* graphic);
  void FillRect(const TRect& rect, TColor color) { surface_->FillRect(rect, color); }
  TSurface& Surface() const { return *surface_; }

 private:
  TSurface* surface_;
};

// A picture of some kind that can draw itself and be read from a stream.
class TGraphic : public TPersistent {
 public:
  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
  // Whether Draw sets every pixel of its Width by Height, so that nothing under it shows.
  virtual bool Opaque() const { return false; }
  // Reads the graphic's own part of a picture record.
  virtual void ReadData(TStream& stream) = 0;
};

// Creates an empty graphic of one registered class.
struct TGraphicClass {
  std::string_view name;
  std::unique_ptr<TGraphic> (*create)();
};

struct TBitmapImage;  // pixels and colour table, shared between bitmaps until one writes

// A bitmap of 8 or 24 bits per pixel. Copies share their pixels until one of them changes.
class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;

  std::string_view ClassName() const override { return "TBitmap"; }
  void Assign(const TPersistent& Source) override;  // a bitmap, or any graphic that can
  bool Empty() const override;
  int Width() const override;
  int Height() const override;
  void Draw(TCanvas& canvas, const TRect& rect) override;
  void ReadData(TStream& stream) override;  // not stored in records: EReadError

  // Sets the size; new pixels are black (index 0 at 8 bits).
  void SetSize(int width, int height);
  TPixelFormat PixelFormat() const;
  // Converts the pixels: 24 to 8 bits maps colours onto the halftone palette, 8 to 24 expands
  // them through the colour table; nothing changes when the format is already `format`.
  void SetPixelFormat(TPixelFormat format);

  // The palette handle the bitmap owns (nullptr when it has none).
  HPALETTE Palette() const { return palette_; }
  // Takes ownership of palette; an 8-bit bitmap's colour table becomes its entries.
  void SetPalette(HPALETTE palette);

  // Row r's pixel bytes, r = 0 being the top row. The writable form gives the bitmap its own
  // pixels first; both stay valid until the bitmap is changed by another operation.
  std::span<std::uint8_t> ScanLine(int row);
  std::span<const std::uint8_t> ScanLine(int row) const;
  std::ptrdiff_t RowStride() const;  // bytes from one row to the next, a multiple of four
  // The 8-bit colour table (empty at 24 bits).
  std::span<const PALETTEENTRY> Colors() const;
  TPixelView View() const;

  // Whether this bitmap and other share the same pixel storage (for tests of sharing).
  bool SharesPixelsWith(const TBitmap& other) const;

 protected:
  void AssignTo(TPersistent& Dest) const override;

 private:
  void Unshare();
  void ReplacePalette(HPALETTE palette);
  std::shared_ptr<TBitmapImage> image_;  // never null; shared with copies until written
  std::vector<PALETTEENTRY> colors_;     // the 8-bit colour table
  HPALETTE palette_ = nullptr;
};

// Bitmaps alive now; tests use it to show that nothing leaks (and LiveBitmapImages of
// platform/pixels/pixelstore.h for the pixels they share).
long LiveBitmaps();

// Holds one graphic of any registered class; knows the registered classes.
class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;
  std::string_view ClassName() const override { return "TPicture"; }

  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

  // Reads a picture record: a length byte n, n bytes of class name, then the graphic's own
  // data. An unregistered class name raises EInvalidGraphic naming it; a record cut short
  // raises EReadError.
  void ReadData(TStream& stream);

  // The registry of graphic classes, by class name and by file extension.
  static void RegisterFileFormat(std::string_view extension, std::string_view description,
                                 TGraphicClass graphicClass);
  static const TGraphicClass* FindClass(std::string_view className);
  static const TGraphicClass* FindExtension(std::string_view extension);  // case-insensitive
  static std::string FileFormatDescription(std::string_view extension);   // "" if unknown

 private:
  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace gv
