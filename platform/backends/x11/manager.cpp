// What runs the screen's window frames, if anything, and what it says of them.
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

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

void ConnectionImpl::AskWindowManager() {
  xcb_connection_t* c = XGetXCBConnection(dpy);
  const auto window = static_cast<xcb_window_t>(root);
  wmAsked.check = xcb_get_property(c, 0, window, static_cast<xcb_atom_t>(atoms[kNetSupportingWMCheck]),
                                   XCB_ATOM_WINDOW, 0, 1)
                      .sequence;
  wmAsked.attributes = xcb_get_window_attributes(c, window).sequence;
  wmAsked.supported =
      xcb_get_property(c, 0, window, static_cast<xcb_atom_t>(atoms[kNetSupported]), XCB_ATOM_ATOM, 0, 4096)
          .sequence;
  xcb_flush(c);
}

namespace {

// A window property's answer: the one window it names, or 0.
Window WindowOf(xcb_get_property_reply_t* reply) {
  Window value = 0;
  if (reply && reply->format == 32 && reply->type == XCB_ATOM_WINDOW &&
      xcb_get_property_value_length(reply) == 4)
    value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return value;
}

}  // namespace

WindowManager ConnectionImpl::ProbeWindowManager() {
  if (wm != WindowManager::Unknown) return wm;
  if (!wmAsked.check) AskWindowManager();
  xcb_connection_t* c = XGetXCBConnection(dpy);
  // The answers to what was asked when the display opened, which have come back by now; each
  // is taken, so that none is left waiting in the connection.
  const auto asked = std::exchange(wmAsked, {});
  const Window check = WindowOf(xcb_get_property_reply(c, xcb_get_property_cookie_t{asked.check}, nullptr));
  xcb_get_window_attributes_reply_t* root_attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes_cookie_t{asked.attributes}, nullptr);
  xcb_get_property_reply_t* supported =
      xcb_get_property_reply(c, xcb_get_property_cookie_t{asked.supported}, nullptr);
  // A window manager that has gone leaves its check window's id behind; a live one's check
  // window names itself. The check window may be gone: its error comes with the answer.
  bool live = false;
  if (check) {
    const auto name = static_cast<xcb_atom_t>(atoms[kNetSupportingWMCheck]);
    live = WindowOf(xcb_get_property_reply(
               c, xcb_get_property(c, 0, static_cast<xcb_window_t>(check), name, XCB_ATOM_WINDOW, 0, 1),
               nullptr)) == check;
  }
  if (!live) {
    // Without the hint a window manager may still run: one has the root's redirect.
    wm = root_attributes && (root_attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT)
             ? WindowManager::Plain
             : WindowManager::Absent;
  } else {
    wm = WindowManager::Plain;
    bool sets = false, tells = false;
    if (supported && supported->format == 32 && supported->type == XCB_ATOM_ATOM) {
      const auto* atom = static_cast<const std::uint32_t*>(xcb_get_property_value(supported));
      const int count = xcb_get_property_value_length(supported) / 4;
      for (int i = 0; i < count; ++i) {
        sets = sets || atom[i] == atoms[kNetFrameExtents];
        tells = tells || atom[i] == atoms[kNetRequestFrameExtents];
      }
    }
    if (tells)
      wm = WindowManager::TellsFrameExtents;
    else if (sets)
      wm = WindowManager::SetsFrameExtents;
  }
  std::free(root_attributes);
  std::free(supported);
  return wm;
}

}  // namespace gv::x11
