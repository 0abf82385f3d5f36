// Drawing on windows: the clip, rectangles, the focus's dots, pixels and text.
#include <algorithm>
#include <vector>

#include "platform/backends/x11/backend.h"
#include "platform/classes/classes.h"
#include "platform/classes/phaseclock.h"

namespace gv::x11 {

// Draws on X windows through one graphics context per window, with text going through an XftDraw
// that is made when first needed. The clip is kept in the window as well as sent to X, because the
// XftDraw may not exist yet and fills and pixels are worked out against it. After sending
// requests, the drawing methods record through Drew() that the server's clear no longer shows and
// how far the request serials have got. The Expose handling compares that serial with its event's
// to decide what still counts as cleared, which lets FillRect skip background fills.
XftDraw* ClientWindowImpl::Draw() {
  if (!draw) {
    d.AskRender();  // its error codes, to tell a picture's errors
    draw = DrawOwner(d.dpy, XftDrawCreate(d.dpy, window.get(), d.visual, d.colormap));
    if (!draw) throw EOutOfResources("Cannot draw text on a window");
    picture = XftDrawPicture(draw.get());
    // SetClip reaches only an XftDraw that exists, so a clip set earlier is applied here.
    if (clip) XftDrawSetClipRectangles(draw.get(), 0, 0, &*clip, 1);
  }
  return draw.get();
}

// True if the part of rect inside the window and the clip lies wholly under cleared areas and
// mapped children. For a rect 100 wide, a clear of 0 to 60 and a child over 60 to 100 at full
// height leave nothing to fill.
bool ClientWindowImpl::FillChangesNothing(const TRect& rect, ws::Rgb color) const {
  if (color != background || cleared.empty()) return false;
  TRect sets = rect.Intersect({0, 0, size.width, size.height});
  if (clip) sets = sets.Intersect({clip->x, clip->y, clip->x + clip->width, clip->y + clip->height});
  std::vector<TRect> shown = cleared;
  for (const auto& [id, child] : d.windows)
    if (child->parent == this && child->mapped) shown.push_back(child->bounds);
  return Subtract(sets, shown).empty();
}

// Call it after the requests are issued: if the next serial is 501, drawnThrough becomes 500, and
// an Expose with serial 480 is then not clean.
void ClientWindowImpl::Drew() {
  cleared.clear();
  drawnThrough = NextRequest(d.dpy) - 1;
}

void ClientWindow::SetClip(const TRect& rect) {
  ClientWindowImpl& w = *impl_;
  // X rectangles hold 16-bit values, so the clip is cut to that range before the casts: Left -10,
  // Right 50 becomes x 0, width 50.
  const TRect r = rect.Intersect({0, 0, 0x7FFF, 0x7FFF});
  w.clip = XRectangle{static_cast<short>(r.Left), static_cast<short>(r.Top),
                      static_cast<unsigned short>(std::max(0, r.Width())),
                      static_cast<unsigned short>(std::max(0, r.Height()))};
  XSetClipRectangles(w.d.dpy, w.gc.get(), 0, 0, &*w.clip, 1, Unsorted);
  if (w.draw) XftDrawSetClipRectangles(w.draw.get(), 0, 0, &*w.clip, 1);
}

void ClientWindow::ClearClip() {
  ClientWindowImpl& w = *impl_;
  w.clip.reset();
  XSetClipMask(w.d.dpy, w.gc.get(), 0);
  if (w.draw) XftDrawSetClip(w.draw.get(), nullptr);
}

void ClientWindow::FillRect(const TRect& rect, Rgb color) {
  ClientWindowImpl& w = *impl_;
  if (rect.Empty() || !w.Viewable() || w.FillChangesNothing(rect, color)) return;
  XSetForeground(w.d.dpy, w.gc.get(), w.d.Pixel(color));
  XFillRectangle(w.d.dpy, w.window.get(), w.gc.get(), rect.Left, rect.Top, Extent(rect.Width()),
                 Extent(rect.Height()));
  // A fill of the background leaves what is cleared as it is.
  if (color == w.background)
    w.drawnThrough = NextRequest(w.d.dpy) - 1;
  else
    w.Drew();
  GV_DRAWN("fill", w.window.get(), rect.Left, rect.Top, rect.Width(), rect.Height(),
           static_cast<long long>(rect.Width()) * rect.Height());
}

void ClientWindow::FrameRect(const TRect& rect, Rgb color) {
  ClientWindowImpl& w = *impl_;
  if (rect.Empty() || !w.Viewable()) return;
  XSetForeground(w.d.dpy, w.gc.get(), w.d.Pixel(color));
  // X outlines one pixel more than the width and height given: 9 by 4 covers 10 by 5.
  XDrawRectangle(w.d.dpy, w.window.get(), w.gc.get(), rect.Left, rect.Top, Extent(rect.Width() - 1),
                 Extent(rect.Height() - 1));
  w.Drew();
  GV_DRAWN("frame", w.window.get(), rect.Left, rect.Top, rect.Width(), rect.Height(),
           2LL * (rect.Width() + rect.Height()) - 4);
}

void ClientWindow::FocusRect(const TRect& rect, Rgb color) {
  ClientWindowImpl& w = *impl_;
  if (rect.Empty() || !w.Viewable()) return;
  std::vector<XPoint> points;
  ws::ForEachFocusDot(rect, [&](int x, int y) {
    points.push_back({static_cast<short>(x), static_cast<short>(y)});
  });
  XSetForeground(w.d.dpy, w.gc.get(), w.d.Pixel(color));
  XDrawPoints(w.d.dpy, w.window.get(), w.gc.get(), points.data(), static_cast<int>(points.size()),
              CoordModeOrigin);
  w.Drew();
  GV_DRAWN("points", w.window.get(), rect.Left, rect.Top, rect.Width(), rect.Height(),
           static_cast<long long>(points.size()));
}

void ClientWindow::DrawPixels(int x, int y, const TPixelView& pixels) {
  ClientWindowImpl& w = *impl_;
  TRect dest =
      TRect{x, y, x + pixels.width, y + pixels.height}.Intersect({0, 0, w.size.width, w.size.height});
  if (w.clip)
    dest = dest.Intersect({w.clip->x, w.clip->y, w.clip->x + w.clip->width, w.clip->y + w.clip->height});
  if (dest.Empty() || !w.Viewable()) return;
  // The same part in the picture's own coordinates: 20 pixels wide at x -5 in a window 10 wide
  // gives dest 0 to 10, area 5 to 15.
  const TRect area{dest.Left - x, dest.Top - y, dest.Right - x, dest.Bottom - y};
  w.Drew();  // first: should a band fail, what went before it has drawn
  PutPixels(w.d, w.window.get(), w.gc.get(), dest.Left, dest.Top, pixels, area);
  // Again, so that drawnThrough covers the requests PutPixels issued.
  w.Drew();
  GV_DRAWN("pixels", w.window.get(), dest.Left, dest.Top, dest.Width(), dest.Height(),
           static_cast<long long>(dest.Width()) * dest.Height());
}

void ClientWindow::PutText(const ws::Font& font, int x, int y, std::string_view utf8, Rgb color) {
  ClientWindowImpl& w = *impl_;
  if (!w.Viewable()) return;
  XftFont* f = dynamic_cast<const FontFace&>(font).impl().font.get();
  const XftColor& ink = w.d.TextColor(color);  // first: finding it may change the colormap
  // Xft places text by its baseline, while y is the top: y 10 with ascent 12 gives 22.
  XftDrawStringUtf8(w.Draw(), &ink, f, x, y + f->ascent, reinterpret_cast<const FcChar8*>(utf8.data()),
                    static_cast<int>(utf8.size()));
  w.Drew();
#ifdef GV_PHASE_CLOCK
  const int width = font.TextWidth(utf8), height = f->ascent + f->descent;
  GV_DRAWN("text", w.window.get(), x, y, width, height, static_cast<long long>(width) * height);
#endif
}

}  // namespace gv::x11
