// Fonts as the server's clients get them through Xft. Apart from the rest of the harness so that
// only the tests that ask need Xft.
#include "tests/window/harness.h"

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <stdexcept>

namespace gvtest {

int XServer::TextHeight(const std::string& family, int pixel_size) const {
  XftFont* font = XftFontOpen(dpy_, DefaultScreen(dpy_), XFT_FAMILY, XftTypeString, family.c_str(),
                              XFT_PIXEL_SIZE, XftTypeDouble, static_cast<double>(pixel_size), nullptr);
  if (font == nullptr) throw std::runtime_error("Xft cannot open " + family);
  const int height = font->ascent + font->descent;
  XftFontClose(dpy_, font);
  return height;
}

}  // namespace gvtest
