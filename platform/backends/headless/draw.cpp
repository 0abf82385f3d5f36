// Drawing on a window's surface, inside its clip, while it is shown: rectangles, the focus's
// dots, pixels and the marks that stand for text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "platform/backends/headless/backend.h"

namespace gv::headless {

void ClientWindow::FillRect(const TRect& rect, ws::Rgb color) {
  if (Viewable()) surface_.FillRect(Clipped(rect), ColorOf(color));
}

void ClientWindow::FrameRect(const TRect& r, ws::Rgb color) {
  if (r.Empty()) return;
  FillRect({r.Left, r.Top, r.Right, r.Top + 1}, color);
  FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, color);
  FillRect({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, color);
  FillRect({r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}, color);
}

void ClientWindow::FocusRect(const TRect& r, ws::Rgb color) {
  if (r.Empty()) return;
  ws::ForEachFocusDot(r, [&](int x, int y) { Dot(x, y, color); });
}

void ClientWindow::DrawPixels(int x, int y, const TPixelView& pixels) {
  if (!Viewable()) return;
  const TRect area = Clipped({x, y, x + pixels.width, y + pixels.height});
  if (area.Empty()) return;
  // The part of the pixels inside the clip, drawn where it falls.
  TPixelView part = pixels;
  const int bytes = pixels.format == pf8bit ? 1 : 3;
  part.bits = pixels.Row(area.Top - y) + static_cast<std::ptrdiff_t>(area.Left - x) * bytes;
  part.width = area.Width();
  part.height = area.Height();
  surface_.DrawPixels(area.Left, area.Top, part);
}

// Each character is a mark of its own: a line along the baseline under columns that stand for
// the low bits of its code, so that text shows where it is drawn and different text differs.
// Spaces leave nothing.
void ClientWindow::PutText(const ws::Font& font, int x, int y, std::string_view utf8, ws::Rgb color) {
  const auto* memory = dynamic_cast<const FontFace*>(&font);
  if (!memory) throw std::logic_error("headless display: a font it did not open");
  const int advance = memory->Advance();
  const int baseline = y + font.Ascent();
  const int top = baseline - std::max(1, font.Ascent() * 3 / 4);
  for (const char32_t c : CodePoints(utf8)) {
    if (c != U' ') {
      FillRect({x, baseline - 1, x + std::max(1, advance - 1), baseline}, color);
      for (int column = 0; column + 1 < advance; ++column)
        if ((c >> (column % 8)) & 1u) FillRect({x + column, top, x + column + 1, baseline}, color);
    }
    x += advance;
  }
}

std::uint32_t Pixel(const ws::Window& window, int x, int y) { return Connection::Own(window).Pixel(x, y); }

}  // namespace gv::headless
