// Fonts: the GDI's, measured once when made.
#include "platform/backends/win32/backend.h"
#include "platform/classes/classes.h"

namespace gv::win32 {

// The height is negative so that the GDI takes it as the characters' height, without internal
// leading: 16 asks for -16. A size of 0 or less becomes -1, since 0 would mean the GDI's default
// height.
FontFace::FontFace(std::string_view family, int pixelSize, bool bold, bool italic)
    : font_(CreateFontW(-std::max(1, pixelSize), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? TRUE : FALSE,
                        FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(family).c_str())) {
  if (!font_) throw EOutOfResources("Cannot open the font '" + std::string(family) + "'");
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font_);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // The former font goes back before the DC does: the GDI does not delete a font still selected,
  // which the destructor relies on.
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  ascent_ = metrics.tmAscent;
  descent_ = metrics.tmDescent;
}

FontFace::~FontFace() { ::DeleteObject(font_); }

int FontFace::TextWidth(std::string_view utf8) const {
  const std::wstring text = Wide(utf8);
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font_);
  // Zeroed, so a failed measurement gives a width of 0.
  SIZE size{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

}  // namespace gv::win32
