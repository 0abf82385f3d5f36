// The window manager's frame: what runs the frames (the probe), the extents a manager tells
// when asked or sets once it has framed a window, the frame and its shadow measured where it
// tells nothing, and a top-level fitted to its frame (the states in frame.h).
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "platform/backends/x11/backend.h"
#include "platform/backends/x11/frame.h"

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

// The frame a manager has put around a window, as its windows show it.
struct MeasuredFrame {
  Window id = 0;                   // the root's child that holds the window
  XWindowAttributes attributes{};  // its size, depth and visual
  TRect client;                    // where the window lies inside it
  ws::FrameExtents extents;        // how far it reaches beyond the window, border included
  // The bits of its pixels that are alpha; none on a frame without an alpha channel.
  unsigned long AlphaMask() const {
    const Visual* v = attributes.visual;
    const unsigned long colour = v ? v->red_mask | v->green_mask | v->blue_mask : 0;
    return attributes.depth == 32 && colour ? 0xFFFFFFFFul & ~colour : 0;
  }
};

// The extents the manager has set on window (_NET_FRAME_EXTENTS), if it has set any that a
// manager could have made.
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

// The frame around window; nothing if the window is not framed, or the frame has gone
// meanwhile.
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

// The part of the frame that is only shadow: translucent pixels around the opaque frame that a
// compositing manager draws into a frame window with an alpha channel. None on a frame without
// alpha; nothing while the frame is not drawn yet (all of it transparent).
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

}  // namespace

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

void ManagerProbe::Ask() {
  xcb_connection_t* c = XGetXCBConnection(d_.dpy);
  const auto window = static_cast<xcb_window_t>(d_.root);
  check_ = xcb_get_property(c, 0, window, static_cast<xcb_atom_t>(d_.atoms[kNetSupportingWMCheck]),
                            XCB_ATOM_WINDOW, 0, 1)
               .sequence;
  attributes_ = xcb_get_window_attributes(c, window).sequence;
  supported_ =
      xcb_get_property(c, 0, window, static_cast<xcb_atom_t>(d_.atoms[kNetSupported]), XCB_ATOM_ATOM, 0, 4096)
          .sequence;
  xcb_flush(c);
}

void ManagerProbe::Discard() {
  for (unsigned* sequence : {&check_, &attributes_, &supported_})
    if (*sequence) xcb_discard_reply(XGetXCBConnection(d_.dpy), std::exchange(*sequence, 0));
}

WindowManager ManagerProbe::Find() {
  if (found_ != WindowManager::Unknown) return found_;
  d_.TakeAtoms();
  if (!check_) Ask();
  xcb_connection_t* c = XGetXCBConnection(d_.dpy);
  // The answers to what was asked when the display opened, which have come back by now; each
  // is taken, so that none is left waiting in the connection.
  const Window check =
      WindowOf(xcb_get_property_reply(c, xcb_get_property_cookie_t{std::exchange(check_, 0)}, nullptr));
  xcb_get_window_attributes_reply_t* root_attributes = xcb_get_window_attributes_reply(
      c, xcb_get_window_attributes_cookie_t{std::exchange(attributes_, 0)}, nullptr);
  xcb_get_property_reply_t* supported =
      xcb_get_property_reply(c, xcb_get_property_cookie_t{std::exchange(supported_, 0)}, nullptr);
  // A window manager that has gone leaves its check window's id behind; a live one's check
  // window names itself. The check window may be gone: its error comes with the answer.
  bool live = false;
  if (check) {
    const auto name = static_cast<xcb_atom_t>(d_.atoms[kNetSupportingWMCheck]);
    live = WindowOf(xcb_get_property_reply(
               c, xcb_get_property(c, 0, static_cast<xcb_window_t>(check), name, XCB_ATOM_WINDOW, 0, 1),
               nullptr)) == check;
  }
  if (!live) {
    // Without the hint a window manager may still run: one has the root's redirect.
    found_ = root_attributes && (root_attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT)
                 ? WindowManager::Plain
                 : WindowManager::Absent;
  } else {
    found_ = WindowManager::Plain;
    bool sets = false, tells = false;
    if (supported && supported->format == 32 && supported->type == XCB_ATOM_ATOM) {
      const auto* atom = static_cast<const std::uint32_t*>(xcb_get_property_value(supported));
      const int count = xcb_get_property_value_length(supported) / 4;
      for (int i = 0; i < count; ++i) {
        sets = sets || atom[i] == d_.atoms[kNetFrameExtents];
        tells = tells || atom[i] == d_.atoms[kNetRequestFrameExtents];
      }
    }
    if (tells)
      found_ = WindowManager::TellsFrameExtents;
    else if (sets)
      found_ = WindowManager::SetsFrameExtents;
  }
  std::free(root_attributes);
  std::free(supported);
  return found_;
}

void FrameFit::Begin(const ws::TopLevelOptions& o) {
  ConnectionImpl& d = w_.d;
  const WindowManager wm = d.manager.Find();
  if (wm == WindowManager::Absent || o.dialog) return;
  // The stored size is the frame's outer size: take the frame off to get the client's. A
  // manager that does not tell its frame now sets _NET_FRAME_EXTENTS once it has framed the
  // window, or is measured once it has, and the size is mended then.
  const Window id = w_.window.get();
  std::optional<ws::FrameExtents> told;
  if (wm == WindowManager::TellsFrameExtents) told = RequestFrameExtents(d, id);
  if (told) {
    w_.size = ws::ClientSizeFor(o.outer, *told, o.scaleM, o.scaleD);
    XResizeWindow(d.dpy, id, static_cast<unsigned>(w_.size.width), static_cast<unsigned>(w_.size.height));
    return;
  }
  fit_.emplace();
  fit_->outer = o.outer;
  fit_->scaleM = o.scaleM;
  fit_->scaleD = o.scaleD;
  fit_->measured = wm == WindowManager::Plain;
  fit_->asked = w_.size;
}

void FrameFit::Place(const TRect& outer, int scaleM, int scaleD) {
  ConnectionImpl& d = w_.d;
  // While fitting, the extents the fit last worked from; else those the manager has set, if any.
  ws::FrameExtents frame;
  if (fit_ && fit_->extents)
    frame = *fit_->extents;
  else if (d.manager.Find() != WindowManager::Absent)
    frame = ReadFrameExtents(d, w_.window.get()).value_or(ws::FrameExtents{});
  const ws::ClientSize was = w_.size;
  w_.size = ws::ClientSizeFor(outer, frame, scaleM, scaleD);
  if (!fit_) return;
  fit_->outer = outer;
  fit_->scaleM = scaleM;
  fit_->scaleD = scaleD;
  fit_->asked = w_.size;
  if (w_.size != was) ResizingNext(was);
}

void FrameFit::Track(const XEvent& ev) {
  if (!fit_) return;
  // What a manager sends of its own accord tells where a window is, not that it was resized.
  const bool resized = ev.type == ConfigureNotify && !ev.xany.send_event;
  if (ev.xany.window != w_.window.get()) {
    if (ev.xany.window != fit_->frame || (ev.type != PropertyNotify && !resized)) return;
    if (resized) ManagerConfigured(ev.xany.serial, true, {ev.xconfigure.width, ev.xconfigure.height});
    FrameMayHaveChanged();
    return;
  }
  switch (ev.type) {
    case ConfigureNotify:
      // A manager's, sent after it moved the frame, says where the window is now, so the frame is
      // looked at again.
      if (resized) ManagerConfigured(ev.xany.serial, false, w_.size);
      FrameMayHaveChanged();
      return;
    case PropertyNotify:
      if (ev.xproperty.atom == w_.d.atoms[kNetFrameExtents] && ev.xproperty.state == PropertyNewValue)
        ExtentsChanged();
      return;
    case ReparentNotify:
      // A new frame: no resize of the old one is to be waited for.
      fit_->resizing = 0;
      FrameMayHaveChanged();
      return;
    default:
      return;
  }
}

void FrameFit::ExtentsChanged() {
  if (!fit_->measured) Refit(ReadFrameExtents(w_.d, w_.window.get()), w_.size);
}

void FrameFit::FrameMayHaveChanged() {
  if (!fit_ || !fit_->measured || fit_->resizing) return;
  std::optional<MeasuredFrame> frame = MeasureFrame(w_.d, w_.window.get());
  if (!frame) return;
  // The frame's resizes are watched, so that it is measured again after the manager's last
  // change to it, and a translucent frame's property changes until its shadow is found. A new
  // frame is measured again once watched, so that no change comes unseen between the look and
  // the watch.
  const bool translucent = frame->AlphaMask() != 0;
  if (frame->id != fit_->frame) {
    if (fit_->frame) WatchFrame(fit_->frame, NoEventMask);
    fit_->frame = frame->id;
    fit_->shadow.reset();
    WatchFrame(frame->id, StructureNotifyMask | (translucent ? PropertyChangeMask : NoEventMask));
    frame = MeasureFrame(w_.d, w_.window.get());
    if (!frame || frame->id != fit_->frame) return;  // framed again: that has its own event
  }
  if (!fit_->shadow) {
    fit_->shadow = MeasureShadow(w_.d, *frame);
    if (!fit_->shadow) return;
    if (translucent) WatchFrame(frame->id, StructureNotifyMask);
  }
  fit_->frameSize = {frame->attributes.width, frame->attributes.height};
  const ws::FrameExtents& s = *fit_->shadow;
  const ws::FrameExtents& e = frame->extents;
  Refit(ws::FrameExtents{e.left - s.left, e.right - s.right, e.top - s.top, e.bottom - s.bottom},
        {frame->client.Width(), frame->client.Height()});
}

// The manager has configured the window or (frame) its frame to this size; serial is the
// event's.
void FrameFit::ManagerConfigured(unsigned long serial, bool frame, ws::ClientSize to) {
  // What the manager did before it had our request is no answer to it, nor is a move.
  if (!fit_->resizing || serial < fit_->resizing) return;
  if (frame ? to == fit_->frameSize : to == fit_->resizedFrom) return;
  (frame ? fit_->frameResized : fit_->windowResized) = true;
  if (fit_->windowResized && fit_->frameResized) fit_->resizing = 0;
}

// The next request resizes the window, now of size from.
void FrameFit::ResizingNext(ws::ClientSize from) {
  if (!fit_->measured) return;
  fit_->resizing = NextRequest(w_.d.dpy);
  fit_->resizedFrom = from;
  fit_->windowResized = fit_->frameResized = false;
}

// Asks for these events of the manager's frame window (none: no more of them).
void FrameFit::WatchFrame(Window frame, long events) {
  ErrorTrap trap(w_.d.dpy);  // the manager may take its frame away meanwhile
  XSelectInput(w_.d.dpy, frame, events);
  trap.Sync();
}

void FrameFit::End() {
  if (fit_->frame) WatchFrame(fit_->frame, NoEventMask);
  fit_.reset();
}

// Works the size out again from these extents, unless the window's size now (current) is not
// the one last asked: then it is the user's or the manager's choice, and it holds.
void FrameFit::Refit(const std::optional<ws::FrameExtents>& e, ws::ClientSize current) {
  if (!e || e == fit_->extents) return;
  fit_->extents = e;
  if (current != fit_->asked) {
    End();
    return;
  }
  // Always from the stored outer size: what was asked before has no part in it.
  fit_->asked = ws::ClientSizeFor(fit_->outer, *e, fit_->scaleM, fit_->scaleD);
  if (fit_->asked == current) return;
  ResizingNext(current);
  XResizeWindow(w_.d.dpy, w_.window.get(), static_cast<unsigned>(fit_->asked.width),
                static_cast<unsigned>(fit_->asked.height));
}

ws::FrameExtents FrameFit::Extents() {
  ConnectionImpl& d = w_.d;
  if (d.manager.Find() == WindowManager::Absent || w_.parent) return {};
  if (const std::optional<ws::FrameExtents> told = ReadFrameExtents(d, w_.window.get())) return *told;
  if (fit_ && fit_->extents) return *fit_->extents;
  if (const std::optional<MeasuredFrame> frame = MeasureFrame(d, w_.window.get())) return frame->extents;
  return {};
}

}  // namespace gv::x11
