// Drawing on a window through its own DC: clips, rectangles, the focus's dots, pixels (with the
// GDI's palettes made from ours where they are drawn) and text.
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/backends/win32/backend.h"
#include "platform/gdi/paletteobject.h"

namespace gv::win32 {

namespace {

RECT RectOf(const TRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

// The GDI's own palette of one of ours, made from its entries the first time it is realised and
// freed with it. (Bare, the GDI's names here are the platform's stand-ins for them: the GDI's
// own are spelled from the global namespace.)
class GdiPalette final : public TSystemPalette {
 public:
  explicit GdiPalette(std::span<const PALETTEENTRY> entries) {
    gv::LOGPALETTE lp{0x300, static_cast<std::uint16_t>(entries.size()), {}};
    std::copy(entries.begin(), entries.end(), lp.palPalEntry);
    handle_ = ::CreatePalette(reinterpret_cast<const ::LOGPALETTE*>(&lp));
  }
  ~GdiPalette() override { ::DeleteObject(handle_); }
  GdiPalette(const GdiPalette&) = delete;
  GdiPalette& operator=(const GdiPalette&) = delete;
  ::HPALETTE Handle() const { return handle_; }

 private:
  ::HPALETTE handle_;
};

static_assert(sizeof(::PALETTEENTRY) == sizeof(gv::PALETTEENTRY));
static_assert(offsetof(::LOGPALETTE, palPalEntry) == offsetof(gv::LOGPALETTE, palPalEntry));

// The GDI's palette of palette, nullptr when the GDI cannot make one now (the drawing then
// goes without).
::HPALETTE Realisable(TPaletteObject& palette) {
  if (!palette.system) {
    auto made = std::make_unique<GdiPalette>(palette.entries);
    if (!made->Handle()) return nullptr;
    palette.system = std::move(made);
  }
  return static_cast<const GdiPalette&>(*palette.system).Handle();
}

// A bitmap's header and colour table, as the GDI takes pixels.
struct DibInfo {
  BITMAPINFOHEADER header;
  std::array<RGBQUAD, 256> colors;
};

}  // namespace

void ClientWindow::SetClip(const TRect& rect) {
  HRGN region =
      CreateRectRgn(rect.Left, rect.Top, std::max(rect.Left, rect.Right), std::max(rect.Top, rect.Bottom));
  SelectClipRgn(Dc(), region);  // the DC takes a copy
  ::DeleteObject(region);
}

void ClientWindow::ClearClip() { SelectClipRgn(Dc(), nullptr); }

void ClientWindow::FillRect(const TRect& rect, ws::Rgb color) {
  if (rect.Empty()) return;
  HDC dc = Dc();
  const RECT r = RectOf(rect);
  SetDCBrushColor(dc, ColorOf(color));
  ::FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void ClientWindow::FrameRect(const TRect& rect, ws::Rgb color) {
  if (rect.Empty()) return;
  HDC dc = Dc();
  const RECT r = RectOf(rect);
  SetDCBrushColor(dc, ColorOf(color));
  ::FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void ClientWindow::FocusRect(const TRect& rect, ws::Rgb color) {
  if (rect.Empty()) return;
  HDC dc = Dc();
  const COLORREF c = ColorOf(color);
  ws::ForEachFocusDot(rect, [&](int x, int y) { SetPixelV(dc, x, y, c); });
}

void ClientWindow::DrawPixels(int x, int y, const TPixelView& pixels) {
  if (pixels.width <= 0 || pixels.height <= 0 || pixels.bits == nullptr) return;
  HDC dc = Dc();
  // Only the part that can show goes to the GDI: a picture far larger than the window costs no
  // more to draw than the window's worth of it, and nothing the size of the picture is made.
  RECT visible;
  const int region = GetClipBox(dc, &visible);
  if (region == NULLREGION || region == ERROR) return;
  const TRect shown = TRect{x, y, x + pixels.width, y + pixels.height}.Intersect(
      {visible.left, visible.top, visible.right, visible.bottom});
  if (shown.Empty()) return;
  const int left = shown.Left - x, top = shown.Top - y, width = shown.Width(), rows = shown.Height();

  const int bits = pixels.format == pf8bit ? 8 : 24;
  const auto bytesPerPixel = static_cast<std::size_t>(bits / 8);
  DibInfo info{};
  info.header.biSize = sizeof info.header;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits);
  info.header.biCompression = BI_RGB;
  if (pixels.format == pf8bit) {
    const std::size_t n = std::min<std::size_t>(pixels.colors.size(), info.colors.size());
    for (std::size_t i = 0; i < n; ++i)
      info.colors[i] = {pixels.colors[i].peBlue, pixels.colors[i].peGreen, pixels.colors[i].peRed, 0};
    info.header.biClrUsed = 256;
  }
  // The GDI's rows are padded to four bytes. Rows that are so are handed over where they lie,
  // from the first row that shows; others are copied so, as far as they show.
  const auto gdiRow = [bits](int w) { return static_cast<std::size_t>((w * bits + 31) / 32 * 4); };
  const std::uint8_t* data = pixels.Row(top);
  int dibWidth = pixels.width, sourceLeft = left;
  std::vector<std::uint8_t> copy;
  if (pixels.stride != static_cast<std::ptrdiff_t>(gdiRow(pixels.width))) {
    const std::size_t rowBytes = gdiRow(width);
    copy.resize(rowBytes * static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
      std::copy_n(pixels.Row(top + row) + bytesPerPixel * static_cast<std::size_t>(left),
                  bytesPerPixel * static_cast<std::size_t>(width),
                  copy.data() + rowBytes * static_cast<std::size_t>(row));
    data = copy.data();
    dibWidth = width;
    sourceLeft = 0;
  }
  info.header.biWidth = dibWidth;
  info.header.biHeight = -rows;  // rows top-down; the bitmap is the rows that show, all of them
  // On a screen with a palette, the bitmap's palette is realised for the drawing, behind the
  // active window's, and the DC's own is put back after.
  ::HPALETTE previous = nullptr;
  ::HPALETTE palette = nullptr;
  if (pixels.palette != nullptr && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0)
    palette = Realisable(*pixels.palette);
  const bool realise = palette != nullptr;
  if (realise) {
    previous = SelectPalette(dc, palette, TRUE);
    RealizePalette(dc);
  }
  StretchDIBits(dc, shown.Left, shown.Top, width, rows, sourceLeft, 0, width, rows, data,
                reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
  if (realise) SelectPalette(dc, previous, TRUE);
}

void ClientWindow::PutText(const ws::Font& font, int x, int y, std::string_view utf8, ws::Rgb color) {
  HDC dc = Dc();
  const std::wstring text = Wide(utf8);
  HGDIOBJ previous = SelectObject(dc, dynamic_cast<const FontFace&>(font).Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorOf(color));
  SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  TextOutW(dc, x, y, text.data(), static_cast<int>(text.size()));
  SelectObject(dc, previous);
}

}  // namespace gv::win32
