// The connection: opening it, its errors, the screen's format and colours, and events.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/x11/xlib.h"

namespace gv::x11 {

namespace {

// glibc sets this to the last path component of argv[0]; it prefixes the messages written to
// stderr here.
const char* ProgramName() { return program_invocation_short_name; }

// The innermost error trap in force; each links to the one it is nested in.
ErrorTrap* innermost_trap = nullptr;

// Xlib reports errors long after the call that caused them, so the request's serial, not the
// moment of arrival, decides which trap gets the code. An error that no trap covers is printed and
// the program goes on, where Xlib's default handler would exit. An error handler must not make
// requests on the display itself.
int OnError(::Display* dpy, XErrorEvent* e) {
  if (ErrorTrap* trap = ErrorTrap::For(e->serial)) {
    trap->Collect(e->error_code);
    return 0;
  }
  char text[160];
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  std::fprintf(stderr, "%s: X error: %s (request %d.%d, resource 0x%lx)\n", ProgramName(), text,
               e->request_code, e->minor_code, e->resourceid);
  return 0;
}

// Xlib cannot go on after this, so neither can we: say so and leave at once.
int OnIOError(::Display* dpy) {
  std::fprintf(stderr, "%s: lost the connection to display '%s'\n", ProgramName(), DisplayString(dpy));
  // _exit neither flushes stdio nor runs exit handlers or static destructors, which might still
  // use the dead connection; hence the explicit flush.
  std::fflush(stderr);
  _exit(1);
}

// Scans the resource string the server held when the connection was opened, line by line.
// "Xft.dpi:\t143.6" gives 144: atof skips the tab and adding 0.5 rounds. The string belongs to
// Xlib and is not freed.
int DpiFromResources(::Display* dpy) {
  const char* resources = XResourceManagerString(dpy);
  if (!resources) return 96;
  const std::string_view all(resources);
  const std::string_view key = "Xft.dpi:";
  for (std::size_t at = 0; at < all.size();) {
    // The last line may lack a newline; find then returns npos, which min turns into the end of
    // the text.
    const std::size_t end = std::min(all.find('\n', at), all.size());
    const std::string_view line = all.substr(at, end - at);
    if (line.starts_with(key)) {
      const double dpi = std::atof(std::string(line.substr(key.size())).c_str());
      // Unreadable text comes out of atof as 0 and falls below the range, so the scan goes on to
      // later lines and ends at 96 if none fits.
      if (dpi >= 24 && dpi <= 1000) return static_cast<int>(dpi + 0.5);
    }
    at = end + 1;
  }
  return 96;
}

// Depth counts the bits that carry colour, while image data may be padded: depth 24 is commonly
// stored in 32 bits per pixel. The server's format list tells which; with no entry for the depth,
// the depth itself is returned.
int ImageBitsPerPixel(::Display* dpy, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(dpy, &count);
  int bits = depth;
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
  XFree(formats);
  return bits;
}

// Packs a colour into a unique key for the colour caches: (0x12, 0x34, 0x56) becomes 0x123456.
std::uint32_t RgbKey(Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

// Lock keys and pointer buttons in the state are dropped. X gives the state from just before the
// event, so the press of Shift itself does not yet carry ShiftDown.
unsigned Modifiers(unsigned state) {
  unsigned m = 0;
  if (state & ShiftMask) m |= ShiftDown;
  if (state & ControlMask) m |= ControlDown;
  if (state & Mod1Mask) m |= AltDown;
  return m;
}

// Looks the key up in group 0, level 0, so neither Shift nor the active layout group changes the
// answer: Shift+Tab is still Tab.
gv::x11::Key KeyOf(::Display* dpy, unsigned keycode) {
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

// Notes the serial of the next request, so errors from earlier requests that arrive late are not
// taken for this trap's. Traps form a stack through outer_ and must end in the reverse order of
// their making.
ErrorTrap::ErrorTrap(::Display* dpy) : dpy_(dpy), first_(NextRequest(dpy)), outer_(innermost_trap) {
  innermost_trap = this;
}

// Does not wait for the server. An error that arrives after this no longer finds the trap, so the
// last trapped request must have been answered, or Sync called, before the trap ends.
ErrorTrap::~ErrorTrap() { innermost_trap = outer_; }

int ErrorTrap::Sync() {
  // The round trip makes the server handle everything sent so far, so OnError has run for any
  // failed request before error_ is read.
  XSync(dpy_, False);
  return error_;
}

// Goes from the innermost trap outwards to the first that began at or before the request. With an
// outer trap from 100 and an inner one from 120, serial 130 goes to the inner, 110 to the outer,
// and 90 to none.
ErrorTrap* ErrorTrap::For(unsigned long serial) {
  for (ErrorTrap* t = innermost_trap; t; t = t->outer_)
    if (serial >= t->first_) return t;
  return nullptr;
}

Display::Display() : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.dpy = XOpenDisplay(nullptr);
  if (!d.dpy) {
    // Gives the name XOpenDisplay tried, which comes from DISPLAY; an empty one means there was
    // nothing to try.
    const char* name = XDisplayName(nullptr);
    if (name && *name)
      std::fprintf(stderr, "%s: cannot open display '%s'\n", ProgramName(), name);
    else
      std::fprintf(stderr, "%s: cannot open display: DISPLAY is not set\n", ProgramName());
    std::exit(1);
  }
  // Both handlers are process-wide, not tied to this connection. They are in place before the
  // first requests below that could fail.
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnIOError);

  d.screen = DefaultScreen(d.dpy);
  d.root = RootWindow(d.dpy, d.screen);
  d.visual = DefaultVisual(d.dpy, d.screen);
  d.colormap = DefaultColormap(d.dpy, d.screen);
  d.depth = DefaultDepth(d.dpy, d.screen);
  d.dpi = DpiFromResources(d.dpy);
  // Decides how Pixel works: computed from the masks in layout, or allocated from the colormap.
  d.trueColor = d.visual->c_class == TrueColor;
  d.layout = {ImageBitsPerPixel(d.dpy, d.depth), static_cast<std::uint32_t>(d.visual->red_mask),
              static_cast<std::uint32_t>(d.visual->green_mask),
              static_cast<std::uint32_t>(d.visual->blue_mask)};

  // The order must match the atom constants, because atoms is indexed by them and filled in the
  // order of these names.
  static const char* const names[kAtomCount] = {"WM_PROTOCOLS",       "WM_DELETE_WINDOW",
                                                "_NET_WM_NAME",       "_NET_WM_ICON_NAME",
                                                "_NET_WM_ICON",       "_NET_WM_PID",
                                                "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS",
                                                "_NET_SUPPORTED",     "_NET_SUPPORTING_WM_CHECK",
                                                "UTF8_STRING"};
  // Fetches all the atoms in one round trip. False creates those that do not exist yet, so none of
  // them comes back as None and later comparisons need no check for it.
  XInternAtoms(d.dpy, const_cast<char**>(names), kAtomCount, False, d.atoms);

  // A held key repeats its press without releases, so a held Space clicks once.
  XkbSetDetectableAutoRepeat(d.dpy, True, nullptr);
}

Display::~Display() = default;

// Everything that needs the connection is released before XCloseDisplay, which has to stay last.
Display::Impl::~Impl() {
  if (!dpy) return;
  for (auto& [rgb, color] : textColors_) XftColorFree(dpy, visual, colormap, &color);
  // Holds only cells XAllocColor granted, one entry for each grant. Cells picked by NearestCell
  // are not in it, since they were never allocated here.
  if (!allocated_.empty())
    XFreeColors(dpy, colormap, allocated_.data(), static_cast<int>(allocated_.size()), 0);
  shared.Close(dpy);
  XCloseDisplay(dpy);
}

int Display::Depth() const { return impl_->depth; }
int Display::PixelsPerInch() const { return impl_->dpi; }
int Display::ScreenWidth() const { return DisplayWidth(impl_->dpy, impl_->screen); }
int Display::ScreenHeight() const { return DisplayHeight(impl_->dpy, impl_->screen); }
bool Display::HasWindowManager() const { return impl_->ProbeWindowManager() != WindowManager::Absent; }
void Display::Flush() { XFlush(impl_->dpy); }
void Display::Sync() { XSync(impl_->dpy, False); }

// XNextEvent sends buffered requests before it blocks. An event for which Translate returns false
// may still have updated the state of a window or the gathered damage.
Event Display::NextEvent() {
  Event out;
  for (;;) {
    XEvent ev;
    XNextEvent(impl_->dpy, &ev);
    if (impl_->Translate(ev, out)) return out;
  }
}

// On a TrueColor visual this is plain arithmetic. Otherwise each colour is asked of the server
// once and then kept in cells_, including a nearest match, so the same colour keeps the same
// pixel.
unsigned long Display::Impl::Pixel(Rgb color) {
  if (trueColor) return TrueColorPixel(layout, color.r, color.g, color.b);
  const std::uint32_t key = RgbKey(color);
  if (const auto it = cells_.find(key); it != cells_.end()) return it->second;
  XColor want{};
  // X channels have 16 bits; multiplying by 257 repeats the byte, so 0x80 becomes 0x8080 and 0xFF
  // becomes 0xFFFF.
  want.red = static_cast<unsigned short>(color.r * 257);
  want.green = static_cast<unsigned short>(color.g * 257);
  want.blue = static_cast<unsigned short>(color.b * 257);
  want.flags = DoRed | DoGreen | DoBlue;
  // XAllocColor overwrites its argument with the colour really given, so want stays apart for the
  // search in NearestCell.
  XColor got = want;
  unsigned long pixel = 0;
  if (XAllocColor(dpy, colormap, &got)) {
    pixel = got.pixel;
    allocated_.push_back(pixel);
  } else {
    pixel = NearestCell(want);
  }
  cells_.emplace(key, pixel);
  return pixel;
}

// The colormap is full: the cell whose colour is closest to want.
unsigned long Display::Impl::NearestCell(const XColor& want) {
  // Read from the server once and reused for every later search. XQueryColors looks up the pixel
  // stored in each entry, so those are numbered first.
  if (snapshot_.empty()) {
    snapshot_.resize(static_cast<std::size_t>(visual->map_entries));
    for (std::size_t i = 0; i < snapshot_.size(); ++i) snapshot_[i].pixel = i;
    XQueryColors(dpy, colormap, snapshot_.data(), static_cast<int>(snapshot_.size()));
  }
  unsigned long best = 0;
  double bestDistance = -1;
  for (const XColor& c : snapshot_) {
    // The unsigned shorts promote to int, so differences can be negative; 257 brings them back to
    // the 0 to 255 scale. Red off by 5 and blue by 5 make a distance of 50. On a tie the lower
    // pixel stays, as only a smaller distance replaces it.
    const double dr = (c.red - want.red) / 257.0, dg = (c.green - want.green) / 257.0,
                 db = (c.blue - want.blue) / 257.0;
    const double distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = c.pixel;
    }
  }
  return best;
}

// Built on the first call, as it may take a server round trip for each colour. Entry i holds the
// pixel of CubeColor(i), the numbering CubeIndex uses when pictures are converted.
std::span<const std::uint32_t> Display::Impl::CubeTable() {
  if (cube_.empty()) {
    cube_.resize(kCubeSize);
    for (int i = 0; i < kCubeSize; ++i) {
      const PALETTEENTRY e = CubeColor(i);
      cube_[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(Pixel({e.peRed, e.peGreen, e.peBlue}));
    }
  }
  return cube_;
}

// Allocates each colour once and keeps it under its RgbKey; the alpha of 0xFFFF makes the text
// opaque.
const XftColor& Display::Impl::TextColor(Rgb color) {
  const std::uint32_t key = RgbKey(color);
  if (const auto it = textColors_.find(key); it != textColors_.end()) return it->second;
  const XRenderColor value{static_cast<unsigned short>(color.r * 257),
                           static_cast<unsigned short>(color.g * 257),
                           static_cast<unsigned short>(color.b * 257), 0xFFFF};
  XftColor xft{};
  if (!XftColorAllocValue(dpy, visual, colormap, &value, &xft)) {
    // No cell to be had: draw with the nearest one instead.
    xft.pixel = Pixel(color);
    xft.color = value;
  }
  return textColors_.emplace(key, xft).first->second;
}

// Once wm is known it is returned without asking the server. The checks run from whether a manager
// is alive to what it supports, and telling the extents on request ranks above merely setting
// them.
WindowManager Display::Impl::ProbeWindowManager() {
  if (wm != WindowManager::Unknown) return wm;
  // Reads a single window id from a property. A missing property, another type or format, or a
  // failed request gives 0. Xlib hands over format 32 data as unsigned longs, even where those
  // have 64 bits, hence the cast.
  const auto windowProperty = [this](::Window w, Atom name) -> ::Window {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window value = 0;
    if (XGetWindowProperty(dpy, w, name, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
      value = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return value;
  };
  // A window manager that has gone leaves its check window's id behind; a live one's check
  // window names itself.
  const ::Window check = windowProperty(root, atoms[kNetSupportingWMCheck]);
  bool live = false;
  if (check) {
    // The check window may be gone, which makes the read fail with BadWindow. XGetWindowProperty
    // waits for its reply, so the error arrives while the trap is still in force.
    ErrorTrap trapped(dpy);
    live = windowProperty(check, atoms[kNetSupportingWMCheck]) == check;
  }
  if (!live) {
    // Without the hint a window manager may still run: one has the root's redirect.
    XWindowAttributes root_attributes;
    // all_event_masks joins what all clients selected on the root. X lets just one client at a
    // time select the redirect, and that client is the window manager.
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
  // The length counts 32-bit units, so this reads up to 4096 atoms of the list.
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

// Returns true when out holds an event for the caller, and false when the X event was ignored or
// dealt with here. out is reset first, so nothing remains from an event skipped before it.
bool Display::Impl::Translate(XEvent& ev, Event& out) {
  out = Event{};
  out.window = ev.xany.window;
  switch (ev.type) {
    case Expose: {
      const XExposeEvent& e = ev.xexpose;
      // The server sends one exposure as several rectangles, with count telling how many still
      // follow. They are joined per window, and a single Paint goes out when count reaches 0.
      TRect& area = damage[e.window];
      area = area.Union({e.x, e.y, e.x + e.width, e.y + e.height});
      if (e.count > 0) return false;
      out.type = EventType::Paint;
      // area refers into damage, so it has to be copied before the entry is erased.
      out.area = area;
      damage.erase(e.window);
      return true;
    }
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& e = ev.xbutton;
      // Wheel steps arrive as buttons 4 and up and are ignored.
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
      // These are not real changes of the top-level's focus: the pointer's position, a move to or
      // from a child window, or a keyboard grab starting or ending.
      if (e.detail == NotifyPointer || e.detail == NotifyInferior || e.mode == NotifyGrab ||
          e.mode == NotifyUngrab)
        return false;
      out.type = ev.type == FocusIn ? EventType::FocusGained : EventType::FocusLost;
      return true;
    }
    case ClientMessage: {
      const XClientMessageEvent& e = ev.xclient;
      // The format is checked before data.l is read, since the data are longs only in format 32.
      if (e.message_type != atoms[kWMProtocols] || e.format != 32 ||
          static_cast<Atom>(e.data.l[0]) != atoms[kWMDeleteWindow])
        return false;
      out.type = EventType::CloseRequest;
      return true;
    }
    case ConfigureNotify: {
      const XConfigureEvent& e = ev.xconfigure;
      // When the two differ, the event was reported through the parent's selection and not the
      // window's own.
      if (e.window != e.event) return false;
      if (const auto it = windows.find(e.window); it != windows.end()) {
        // The new size is stored first, so it is current when FrameMayHaveChanged runs.
        it->second->width = e.width;
        it->second->height = e.height;
        it->second->FrameMayHaveChanged();
      }
      out.type = EventType::Configure;
      out.area = {e.x, e.y, e.x + e.width, e.y + e.height};
      return true;
    }
    case PropertyNotify: {
      const XPropertyEvent& e = ev.xproperty;
      // A deleted property carries no extents, so only a new value counts. The window takes the
      // news itself and the caller sees no event.
      if (e.atom != atoms[kNetFrameExtents] || e.state != PropertyNewValue) return false;
      if (const auto it = windows.find(e.window); it != windows.end()) it->second->FrameExtentsChanged();
      return false;
    }
    case ReparentNotify: {
      // A window manager reparents a window to put its frame around it, so the extents may be
      // different from now on.
      const XReparentEvent& e = ev.xreparent;
      if (e.window != e.event) return false;
      if (const auto it = windows.find(e.window); it != windows.end()) it->second->FrameMayHaveChanged();
      return false;
    }
    case MapNotify: {
      const XMapEvent& e = ev.xmap;
      // The focus is set here and not when the window is asked to show, because X refuses it with
      // BadMatch for a window that is not viewable.
      if (e.window != e.event) return false;
      // With no window manager to give it, the window takes the focus itself.
      if (const auto it = windows.find(e.window); it != windows.end() && it->second->focusOnMap)
        XSetInputFocus(dpy, e.window, RevertToParent, CurrentTime);
      return false;
    }
    default:
      return false;
  }
}

}  // namespace gv::x11
