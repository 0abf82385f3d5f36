// The window manager's frame: what runs the frames (the probe), the extents a manager tells
// when asked or sets once it has framed a window, the frame and its shadow measured where it
// tells nothing, and a top-level fitted to its frame: when the frame is measured again and the
// window resized for it.
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "platform/backends/x11/frame.h"
#include "platform/backends/x11/xlib.h"

namespace gv::x11 {

namespace {

// How long a window manager gets to tell the frame's extents.
constexpr std::chrono::milliseconds kFrameExtentsWait{200};

struct PropertyMatch {
  Window window;
  Atom atom;
};

Bool IsPropertyChange(Display*, XEvent* ev, XPointer arg) {
  const auto* match = reinterpret_cast<const PropertyMatch*>(arg);
  return ev->type == PropertyNotify && ev->xproperty.window == match->window &&
         ev->xproperty.atom == match->atom;
}

// Waits, at most `wait`, for atom to change on window; other events stay queued.
bool WaitForProperty(Display* dpy, Window window, Atom atom, std::chrono::milliseconds wait) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + wait;
  PropertyMatch match{window, atom};
  XEvent ev;
  for (;;) {
    if (XCheckIfEvent(dpy, &ev, IsPropertyChange, reinterpret_cast<XPointer>(&match))) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()) + 1);
  }
}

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

std::optional<ws::FrameExtents> ReadFrameExtents(ConnectionImpl& d, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<ws::FrameExtents> extents;
  if (XGetWindowProperty(d.dpy, window, d.atoms[kNetFrameExtents], 0, 4, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32 && count == 4) {
    // Any client can set it: a frame wider or taller than the screen is none a manager made.
    const auto* v = reinterpret_cast<const unsigned long*>(data);
    const auto width = static_cast<unsigned long>(DisplayWidth(d.dpy, d.screen));
    const auto height = static_cast<unsigned long>(DisplayHeight(d.dpy, d.screen));
    if (v[0] <= width && v[1] <= width && v[2] <= height && v[3] <= height)
      extents = ws::FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                                 static_cast<int>(v[3])};
  }
  if (data) XFree(data);
  return extents;
}

// Asks the window manager what frame it will put around window, before the window is shown.
std::optional<ws::FrameExtents> RequestFrameExtents(ConnectionImpl& d, Window window) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = d.atoms[kNetRequestFrameExtents];
  ev.xclient.format = 32;
  XSendEvent(d.dpy, d.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  if (!WaitForProperty(d.dpy, window, d.atoms[kNetFrameExtents], kFrameExtentsWait)) return std::nullopt;
  return ReadFrameExtents(d, window);
}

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
  TakeAtoms();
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

void ClientWindowImpl::FrameExtentsChanged() {
  if (fit && !fit->measured) Refit(ReadFrameExtents(d, window.get()), size);
}

void ClientWindowImpl::FrameMayHaveChanged() {
  if (!fit || !fit->measured || fit->resizing) return;
  std::optional<MeasuredFrame> frame = MeasureFrame(d, window.get());
  if (!frame) return;
  // The frame's resizes are watched, so that it is measured again after the manager's last
  // change to it. A frame with an alpha channel may hold a shadow, to be found once the
  // manager has drawn the frame, which it may not have yet: its property changes tell us to
  // look again, until the shadow is found. A new frame is measured again once watched, so
  // that no change comes unseen between the look and the watch.
  const bool translucent = frame->AlphaMask() != 0;
  if (frame->id != fit->frame) {
    if (fit->frame) WatchFrame(fit->frame, NoEventMask);
    fit->frame = frame->id;
    fit->shadow.reset();
    WatchFrame(frame->id, StructureNotifyMask | (translucent ? PropertyChangeMask : NoEventMask));
    frame = MeasureFrame(d, window.get());
    if (!frame || frame->id != fit->frame) return;  // framed again: that has its own event
  }
  if (!fit->shadow) {
    fit->shadow = MeasureShadow(d, *frame);
    if (!fit->shadow) return;
    if (translucent) WatchFrame(frame->id, StructureNotifyMask);
  }
  fit->frameSize = {frame->attributes.width, frame->attributes.height};
  const ws::FrameExtents& s = *fit->shadow;
  const ws::FrameExtents& e = frame->extents;
  Refit(ws::FrameExtents{e.left - s.left, e.right - s.right, e.top - s.top, e.bottom - s.bottom},
        {frame->client.Width(), frame->client.Height()});
}

void ClientWindowImpl::ManagerConfigured(unsigned long serial, bool frame, ws::ClientSize to) {
  // What the manager did before it had our request is no answer to it, nor is a move.
  if (!fit || !fit->resizing || serial < fit->resizing) return;
  if (frame ? to == fit->frameSize : to == fit->resizedFrom) return;
  (frame ? fit->frameResized : fit->windowResized) = true;
  if (fit->windowResized && fit->frameResized) fit->resizing = 0;
}

void ClientWindowImpl::ResizingNext(ws::ClientSize from) {
  if (!fit || !fit->measured) return;
  fit->resizing = NextRequest(d.dpy);
  fit->resizedFrom = from;
  fit->windowResized = fit->frameResized = false;
}

void ClientWindowImpl::WatchFrame(Window frame, long events) {
  ErrorTrap trap(d.dpy);  // the manager may take its frame away meanwhile
  XSelectInput(d.dpy, frame, events);
  trap.Sync();
}

void ClientWindowImpl::EndFit() {
  if (fit && fit->frame) WatchFrame(fit->frame, NoEventMask);
  fit.reset();
}

void ClientWindowImpl::Refit(const std::optional<ws::FrameExtents>& e, ws::ClientSize current) {
  if (!e || e == fit->extents) return;
  fit->extents = e;
  // A size other than the one asked for is the user's (or the manager's own) choice: it holds.
  if (current != fit->asked) {
    EndFit();
    return;
  }
  // Always from the stored outer size: what was asked before has no part in it.
  fit->asked = ws::ClientSizeFor(fit->outer, *e, fit->scaleM, fit->scaleD);
  if (fit->asked == current) return;
  ResizingNext(current);
  XResizeWindow(d.dpy, window.get(), static_cast<unsigned>(fit->asked.width),
                static_cast<unsigned>(fit->asked.height));
}

ws::FrameExtents ClientWindowImpl::FrameNow() {
  if (d.ProbeWindowManager() == WindowManager::Absent || parent) return {};
  if (const std::optional<ws::FrameExtents> told = ReadFrameExtents(d, window.get())) return *told;
  if (fit && fit->extents) return *fit->extents;
  if (const std::optional<MeasuredFrame> frame = MeasureFrame(d, window.get())) return frame->extents;
  return {};
}
}  // namespace gv::x11
