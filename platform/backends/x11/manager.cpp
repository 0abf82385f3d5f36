// What runs the screen's window frames, if anything, and what it says of them.
#include <X11/Xutil.h>

#include "platform/backends/x11/xlib.h"

namespace gv::x11 {

namespace {

// How many pixels of a line through the frame, from its outer end inward, come before the
// first opaque one; nothing if none of them is opaque.
std::optional<int> TranslucentRun(Display* dpy, Window frame, unsigned long alpha, int x, int y, int width,
                                  int height, bool fromEnd) {
  if (width <= 0 || height <= 0) return 0;
  XImage* image = XGetImage(dpy, frame, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  const int length = std::max(width, height);
  std::optional<int> run;
  for (int i = 0; i < length && !run; ++i) {
    const int at = fromEnd ? length - 1 - i : i;
    const unsigned long pixel = width > height ? XGetPixel(image, at, 0) : XGetPixel(image, 0, at);
    if ((pixel & alpha) == alpha) run = i;
  }
  XDestroyImage(image);
  return run;
}

}  // namespace

std::optional<MeasuredFrame> MeasureFrame(ConnectionImpl& d, Window window) {
  ErrorTrap trap(d.dpy);  // the manager may take its frame away meanwhile
  MeasuredFrame m;
  m.id = window;
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d.dpy, m.id, &root, &parent, &children, &count)) return std::nullopt;
    if (children) XFree(children);
    if (parent == root) break;
    m.id = parent;
  }
  XWindowAttributes c{};
  int x = 0, y = 0;
  Window child = 0;
  if (m.id == window || !XGetWindowAttributes(d.dpy, m.id, &m.attributes) ||
      !XGetWindowAttributes(d.dpy, window, &c) ||
      !XTranslateCoordinates(d.dpy, window, m.id, 0, 0, &x, &y, &child) || trap.Sync() != 0)
    return std::nullopt;
  const XWindowAttributes& f = m.attributes;
  const int border = f.border_width;
  m.client = {x, y, x + c.width, y + c.height};
  m.extents = {x + border, f.width + border - x - c.width, y + border, f.height + border - y - c.height};
  return m;
}

unsigned long MeasuredFrame::AlphaMask() const {
  const Visual* v = attributes.visual;
  const unsigned long colour = v ? v->red_mask | v->green_mask | v->blue_mask : 0;
  return attributes.depth == 32 && colour ? 0xFFFFFFFFul & ~colour : 0;
}

std::optional<ws::FrameExtents> MeasureShadow(ConnectionImpl& d, const MeasuredFrame& m) {
  const XWindowAttributes& f = m.attributes;
  const unsigned long alpha = m.AlphaMask();
  if (!alpha) return ws::FrameExtents{};
  // Along the lines through the window's middle, in the frame outside the window: from each
  // edge of the frame inward, the shadow ends where the frame begins.
  const TRect& c = m.client;
  const int midX = (c.Left + c.Right) / 2, midY = (c.Top + c.Bottom) / 2;
  ErrorTrap trap(d.dpy);
  const std::optional<int> left = TranslucentRun(d.dpy, m.id, alpha, 0, midY, c.Left, 1, false);
  const std::optional<int> right =
      TranslucentRun(d.dpy, m.id, alpha, c.Right, midY, f.width - c.Right, 1, true);
  const std::optional<int> top = TranslucentRun(d.dpy, m.id, alpha, midX, 0, 1, c.Top, false);
  const std::optional<int> bottom =
      TranslucentRun(d.dpy, m.id, alpha, midX, c.Bottom, 1, f.height - c.Bottom, true);
  if (trap.Sync() != 0 || !left || !right || !top || !bottom) return std::nullopt;
  return ws::FrameExtents{*left, *right, *top, *bottom};
}

WindowManager ConnectionImpl::ProbeWindowManager() {
  if (wm != WindowManager::Unknown) return wm;
  const auto windowProperty = [this](Window w, Atom name) -> Window {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window value = 0;
    if (XGetWindowProperty(dpy, w, name, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
      value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return value;
  };
  // A window manager that has gone leaves its check window's id behind; a live one's check
  // window names itself.
  const Window check = windowProperty(root, atoms[kNetSupportingWMCheck]);
  bool live = false;
  if (check) {
    ErrorTrap trapped(dpy);
    live = windowProperty(check, atoms[kNetSupportingWMCheck]) == check;
  }
  if (!live) {
    // Without the hint a window manager may still run: one has the root's redirect.
    XWindowAttributes root_attributes;
    XGetWindowAttributes(dpy, root, &root_attributes);
    wm = (root_attributes.all_event_masks & SubstructureRedirectMask) ? WindowManager::Plain
                                                                      : WindowManager::Absent;
    return wm;
  }
  wm = WindowManager::Plain;
  bool sets = false, tells = false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, root, atoms[kNetSupported], 0, 4096, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    const auto* supported = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      sets = sets || supported[i] == atoms[kNetFrameExtents];
      tells = tells || supported[i] == atoms[kNetRequestFrameExtents];
    }
  }
  if (data) XFree(data);
  if (tells)
    wm = WindowManager::TellsFrameExtents;
  else if (sets)
    wm = WindowManager::SetsFrameExtents;
  return wm;
}

}  // namespace gv::x11
