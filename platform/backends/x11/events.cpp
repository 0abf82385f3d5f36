// X events: what they change of our windows, and what they mean to the windows' handlers.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "platform/backends/x11/backend.h"

namespace gv::x11 {

namespace {

// Lock keys and other modifiers are dropped, so Caps Lock does not make a plain key look modified.
// X reports the state just before the event, so the press of Shift itself comes without ShiftDown.
unsigned Modifiers(unsigned state) {
  unsigned m = 0;
  if (state & ShiftMask) m |= ws::ShiftDown;
  if (state & ControlMask) m |= ws::ControlDown;
  if (state & Mod1Mask) m |= ws::AltDown;
  return m;
}

// Looks up the first group and level whatever is held, so a key keeps its meaning under Shift; the
// modifiers travel separately.
Key KeyOf(Display* dpy, unsigned keycode) {
  switch (XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(keycode), 0, 0)) {
    case XK_space:
      return Key::Space;
    case XK_Return:
    case XK_KP_Enter:
      return Key::Return;
    case XK_Escape:
      return Key::Escape;
    case XK_Tab:
    case XK_ISO_Left_Tab:
      return Key::Tab;
    case XK_F4:
      return Key::F4;
    default:
      return Key::Other;
  }
}

}  // namespace

void ConnectionImpl::Track(const XEvent& ev) {
  const auto it = windows.find(ev.xany.window);
  if (it == windows.end()) {
    // It may be the frame of one of ours.
    for (const auto& [id, w] : windows) w->fit.Track(ev);
    return;
  }
  ClientWindowImpl& w = *it->second;
  switch (ev.type) {
    case ConfigureNotify:
      if (ev.xconfigure.window != ev.xconfigure.event) return;
      // Any client can send one: only the server's own tells the size.
      if (!ev.xany.send_event) w.size = ws::ClampedClientSize(ev.xconfigure.width, ev.xconfigure.height);
      w.fit.Track(ev);
      return;
    case PropertyNotify:
      w.fit.Track(ev);
      return;
    case ReparentNotify:
      if (ev.xreparent.window == ev.xreparent.event) w.fit.Track(ev);
      return;
    case DestroyNotify:
      // One sent by another client while the window lives is a lie.
      if (ev.xdestroywindow.window == ev.xdestroywindow.event && !ev.xany.send_event) w.gone = true;
      return;
    case UnmapNotify:
      if (ev.xunmap.window == ev.xunmap.event) w.mapped = false;
      return;
    case MapNotify:
      if (ev.xmap.window == ev.xmap.event) w.mapped = true;
      // With no window manager to give it, the window takes the focus itself.
      // Sent at once, ahead of the first paint's requests: the focus then comes back while the
      // window paints, and the focus ring is drawn right after the rest, with no wait of its own.
      if (ev.xmap.window == ev.xmap.event && w.focusOnMap) {
        XSetInputFocus(dpy, ev.xmap.window, RevertToParent, CurrentTime);
        XFlush(dpy);
      }
      return;
    default:
      return;
  }
}

// A window manager asks whether the program still answers: the question goes back to the root
// as it came, with the root for the window. Only for a top-level of ours that the question names.
void ConnectionImpl::AnswerPing(const XEvent& ev) {
  const XClientMessageEvent& e = ev.xclient;
  const auto it = windows.find(e.window);
  if (it == windows.end() || it->second->parent || static_cast<Window>(e.data.l[2]) != e.window) return;
  XEvent answer = ev;
  answer.xclient.window = root;
  XSendEvent(dpy, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &answer);
  XFlush(dpy);
}

bool ConnectionImpl::Translate(XEvent& ev, Event& out) {
  out = Event{};
  switch (ev.type) {
    case Expose: {
      const XExposeEvent& e = ev.xexpose;
      // Nothing is kept for a window that is not ours: a series for it would never end.
      const auto it = windows.find(e.window);
      if (it == windows.end()) return false;
      ClientWindowImpl& w = *it->second;
      Exposure& x = damage[e.window];
      const TRect part{e.x, e.y, e.x + e.width, e.y + e.height};
      x.area = x.area.Union(part);
      if (x.parts.size() < Exposure::kMaxParts)
        x.parts.push_back(part);
      else
        x.clean = false;  // what is cleared is no longer known rectangle by rectangle
      // One another client sent is no clear at all; after the first paint the server may clear
      // to what another client set; and what the program drew after the clear lies over it.
      if (e.send_event || w.painted || w.drawnThrough > e.serial) x.clean = false;
      if (e.count > 0) return false;
      out.type = EventType::Paint;
      out.area = x.area;
      if (x.clean)
        w.cleared = std::move(x.parts);
      else
        w.cleared.clear();
      w.painted = true;
      damage.erase(e.window);
      return true;
    }
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& e = ev.xbutton;
      if (e.button < Button1 || e.button > Button3) return false;
      out.type = ev.type == ButtonPress ? EventType::ButtonDown : EventType::ButtonUp;
      out.x = e.x;
      out.y = e.y;
      out.button = static_cast<int>(e.button);
      out.modifiers = Modifiers(e.state);
      return true;
    }
    case MotionNotify:
      out.type = EventType::MouseMove;
      out.x = ev.xmotion.x;
      out.y = ev.xmotion.y;
      out.modifiers = Modifiers(ev.xmotion.state);
      return true;
    case KeyPress:
    case KeyRelease:
      out.type = ev.type == KeyPress ? EventType::KeyDown : EventType::KeyUp;
      out.key = KeyOf(dpy, ev.xkey.keycode);
      out.modifiers = Modifiers(ev.xkey.state);
      return true;
    case FocusIn:
    case FocusOut: {
      const XFocusChangeEvent& e = ev.xfocus;
      if (e.detail == NotifyPointer || e.detail == NotifyInferior || e.mode == NotifyGrab ||
          e.mode == NotifyUngrab)
        return false;
      out.type = ev.type == FocusIn ? EventType::FocusGained : EventType::FocusLost;
      return true;
    }
    case ClientMessage: {
      const XClientMessageEvent& e = ev.xclient;
      if (e.message_type != atoms[kWMProtocols] || e.format != 32) return false;
      const auto protocol = static_cast<Atom>(e.data.l[0]);
      if (protocol == atoms[kNetWMPing]) {
        AnswerPing(ev);
        return false;
      }
      if (protocol != atoms[kWMDeleteWindow]) return false;
      out.type = EventType::CloseRequest;
      return true;
    }
    case UnmapNotify: {
      // A top-level's own: its children go off the screen with it.
      const XUnmapEvent& e = ev.xunmap;
      if (e.window != e.event || e.send_event) return false;
      const auto it = windows.find(e.window);
      if (it == windows.end() || it->second->parent) return false;
      out.type = EventType::Hidden;
      return true;
    }
    case DestroyNotify:
      if (ev.xdestroywindow.window != ev.xdestroywindow.event || ev.xany.send_event) return false;
      out.type = EventType::Destroyed;
      return true;
    case ConfigureNotify: {
      const XConfigureEvent& e = ev.xconfigure;
      // A synthetic one's place is in the root's coordinates, and its size no one's word.
      if (e.window != e.event || e.send_event) return false;
      out.type = EventType::Configure;
      out.area = {e.x, e.y, e.x + e.width, e.y + e.height};
      return true;
    }
    default:
      return false;
  }
}

}  // namespace gv::x11
