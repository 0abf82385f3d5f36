// The connection: opening it, its errors, the screen, the program's windows and its loop.
#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/XKBproto.h>
#include <X11/extensions/Xrender.h>
#include <sys/uio.h>
#include <xcb/xcbext.h>

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backends/x11/accessibility.h"
#include "platform/backends/x11/backend.h"
#include "platform/classes/resources.h"
#include "platform/windowsystem/drawnbutton.h"

namespace gv::x11 {

namespace {

// The innermost error trap in force; each links to the one it is nested in.
ErrorTrap* innermost_trap = nullptr;
// The display open now, whose windows the error handler knows.
ConnectionImpl* open_display = nullptr;

// Xlib delivers errors long after the call that caused them, so the serial of the failed request,
// not the moment of arrival, decides which trap collects it. An error that no trap and no vanished
// window accounts for is printed, and the program goes on.
int OnError(Display* dpy, XErrorEvent* e) {
  if (ErrorTrap* trap = ErrorTrap::For(e->serial)) {
    trap->Collect(e->error_code);
    return 0;
  }
  // Until the program reads that a window has been destroyed, what it draws there fails.
  if (open_display && open_display->dpy == dpy && open_display->GoneWindowError(*e)) return 0;
  char text[160];
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  std::fprintf(stderr, "%s: X error: %s (request %d.%d, resource 0x%lx)\n", ws::ProgramName().c_str(), text,
               e->request_code, e->minor_code, e->resourceid);
  return 0;
}

// Xlib cannot go on after this, so neither can we: say so and leave at once.
int OnIOError(Display* dpy) {
  std::fprintf(stderr, "%s: lost the connection to display '%s'\n", ws::ProgramName().c_str(),
               DisplayString(dpy));
  std::fflush(stderr);
  // _exit runs no exit handlers or static destructors, which could call Xlib on the dead
  // connection. It does not flush stdio either, hence the fflush before it.
  _exit(1);
}

// Xlib keeps the resource string it read when the display was opened, so a later change of the
// setting is not seen here.
int DpiFromResources(Display* dpy) {
  const char* resources = XResourceManagerString(dpy);
  if (!resources) return 96;
  const std::string_view all(resources);
  const std::string_view key = "Xft.dpi:";
  for (std::size_t at = 0; at < all.size();) {
    // A last line without a newline makes find return npos; min turns that into the end of the
    // text, and the step past it ends the loop.
    const std::size_t end = std::min(all.find('\n', at), all.size());
    const std::string_view line = all.substr(at, end - at);
    if (line.starts_with(key)) {
      // The view has no terminating null, so atof gets a copy. It skips blanks after the colon and
      // gives 0 for text that is no number, which the range check refuses; the search then goes
      // on. A value of 143.6 becomes 144.
      const double dpi = std::atof(std::string(line.substr(key.size())).c_str());
      if (dpi >= 24 && dpi <= 1000) return static_cast<int>(dpi + 0.5);
    }
    at = end + 1;
  }
  return 96;
}

// Depth counts the bits that carry colour, this the room a pixel takes in an image: a screen of
// depth 24 often stores 32. If the server lists no format for the depth, the depth itself is the
// answer.
int ImageBitsPerPixel(Display* dpy, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(dpy, &count);
  int bits = depth;
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
  XFree(formats);
  return bits;
}

// Turns on detectable auto-repeat without waiting for the answer, which is discarded:
// XkbSetDetectableAutoRepeat would wait for it. XOpenDisplay has already set up XKB, so its
// request code is known without asking.
void AskDetectableAutoRepeat(Display* dpy) {
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(dpy, &opcode, &event, &error, &major, &minor)) return;
  xkbPerClientFlagsReq request{};
  request.reqType = static_cast<CARD8>(opcode);
  request.xkbReqType = X_kbPerClientFlags;
  request.length = sz_xkbPerClientFlagsReq / 4;
  request.deviceSpec = XkbUseCoreKbd;
  request.change = XkbPCF_DetectableAutoRepeatMask;
  request.value = XkbPCF_DetectableAutoRepeatMask;
  // xcb writes the request's opcode itself; with no extension named it writes ours.
  xcb_protocol_request_t protocol{1, nullptr, static_cast<std::uint8_t>(opcode), 0};
  iovec parts[3];  // xcb takes the two before the request for its own use
  parts[2].iov_base = &request;
  parts[2].iov_len = sz_xkbPerClientFlagsReq;
  xcb_connection_t* c = XGetXCBConnection(dpy);
  const unsigned sequence = xcb_send_request(c, 0, parts + 2, &protocol);
  if (sequence) xcb_discard_reply(c, sequence);
}

}  // namespace

void (*TopLevelPainted)() = nullptr;

// Remembers the serial the next request will get, so errors of requests sent earlier are not taken
// for this trap's. Traps must end in the reverse order of their making, as scoped objects do,
// because the destructor just puts the outer one back.
ErrorTrap::ErrorTrap(Display* dpy) : dpy_(dpy), first_(NextRequest(dpy)), outer_(innermost_trap) {
  innermost_trap = this;
}

ErrorTrap::~ErrorTrap() { innermost_trap = outer_; }

// The round trip makes the server handle all requests sent so far, so their errors have been
// through OnError before the result is read. Without it, an error arriving after the trap has
// ended would go to an outer trap or to stderr.
int ErrorTrap::Sync() {
  XSync(dpy_, False);
  return error_;
}

// Inner traps begin at later serials, so the first match going outward is the innermost trap that
// covers the request. With an outer trap from 100 and an inner one from 120, serial 110 goes to
// the outer and 90 to neither.
ErrorTrap* ErrorTrap::For(unsigned long serial) {
  for (ErrorTrap* t = innermost_trap; t; t = t->outer_)
    if (serial >= t->first_) return t;
  return nullptr;
}

Connection::Connection() : impl_(std::make_unique<ConnectionImpl>()) {
  ConnectionImpl& d = *impl_;
  d.dpy = XOpenDisplay(nullptr);
  if (!d.dpy) {
    const char* name = XDisplayName(nullptr);
    if (name && *name)
      std::fprintf(stderr, "%s: cannot open display '%s'\n", ws::ProgramName().c_str(), name);
    else
      std::fprintf(stderr, "%s: cannot open display: DISPLAY is not set\n", ws::ProgramName().c_str());
    std::exit(1);
  }
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnIOError);
  open_display = &d;

  d.screen = DefaultScreen(d.dpy);
  d.root = RootWindow(d.dpy, d.screen);
  d.visual = DefaultVisual(d.dpy, d.screen);
  d.colormap = DefaultColormap(d.dpy, d.screen);
  d.depth = DefaultDepth(d.dpy, d.screen);
  d.dpi = DpiFromResources(d.dpy);
  d.trueColor = d.visual->c_class == TrueColor;
  d.layout = {ImageBitsPerPixel(d.dpy, d.depth), static_cast<std::uint32_t>(d.visual->red_mask),
              static_cast<std::uint32_t>(d.visual->green_mask),
              static_cast<std::uint32_t>(d.visual->blue_mask)};

  static const char* const names[kAtomCount] = {"WM_PROTOCOLS",       "WM_DELETE_WINDOW",
                                                "_NET_WM_NAME",       "_NET_WM_ICON_NAME",
                                                "_NET_WM_ICON",       "_NET_WM_PID",
                                                "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS",
                                                "_NET_SUPPORTED",     "_NET_SUPPORTING_WM_CHECK",
                                                "UTF8_STRING",        "_NET_WM_PING"};
  // Asked now and read behind the text's first round trip (TakeAtoms), so that opening the
  // display waits for nothing beyond what XOpenDisplay itself waits for.
  xcb_connection_t* c = XGetXCBConnection(d.dpy);
  for (int i = 0; i < kAtomCount; ++i)
    d.atomsAsked[i] =
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]).sequence;
  // A held key repeats its press without releases, so a held Space clicks once.
  AskDetectableAutoRepeat(d.dpy);
  xcb_flush(c);
  d.accessibility = std::make_unique<Accessibility>(d);
}

Connection::~Connection() = default;

ConnectionImpl::~ConnectionImpl() {
  if (open_display == this) open_display = nullptr;
  accessibility.reset();
  if (!dpy) return;
  shared.Close(dpy);
  for (const unsigned sequence : atomsAsked)
    if (sequence) xcb_discard_reply(XGetXCBConnection(dpy), sequence);
  manager.Discard();
  // The owners of what the server holds for us free it as they go, and the connection closes
  // after them (DisplayCloser).
}

// Runs inside the error handler, in the middle of some Xlib call, so it only marks the window and
// leaves the map alone. An id that matches no window gives false, and the error is printed.
bool ConnectionImpl::GoneWindowError(const XErrorEvent& e) {
  const bool badWindow = e.error_code == BadWindow || e.error_code == BadDrawable;
  // Render numbers its errors from a base the server assigns, so the code must be compared with
  // base plus offset.
  const bool badPicture = renderErrorBase >= 0 && e.error_code == renderErrorBase + BadPicture;
  if (!badWindow && !badPicture) return false;
  // A window has a picture only once Draw has made its text surface, so a picture of 0 must not
  // match.
  for (auto& [id, w] : windows)
    if ((badWindow && id == e.resourceid) || (badPicture && w->picture != 0 && w->picture == e.resourceid)) {
      w->gone = true;
      return true;
    }
  return false;
}

void ConnectionImpl::AskRender() {
  if (renderAsked) return;
  renderAsked = true;
  int events = 0, errors = 0;
  if (XRenderQueryExtension(dpy, &events, &errors)) renderErrorBase = errors;
  TakeAtoms();
}

void ConnectionImpl::TakeAtoms() {
  if (!atomsAsked[0]) return;
  xcb_connection_t* c = XGetXCBConnection(dpy);
  for (int i = 0; i < kAtomCount; ++i) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom_cookie_t{std::exchange(atomsAsked[i], 0)}, nullptr);
    atoms[i] = reply ? reply->atom : None;
    std::free(reply);
  }
  // Asked as soon as its atoms are known, answered by the time the first window is made.
  manager.Ask();
}

int Connection::Depth() const { return impl_->depth; }
int Connection::PixelsPerInch() const { return impl_->dpi; }
int Connection::ScreenWidth() const { return DisplayWidth(impl_->dpy, impl_->screen); }
int Connection::ScreenHeight() const { return DisplayHeight(impl_->dpy, impl_->screen); }
bool Connection::HasWindowManager() const { return impl_->manager.Find() != WindowManager::Absent; }
void Connection::Flush() { XFlush(impl_->dpy); }
void Connection::Sync() { XSync(impl_->dpy, False); }

void Connection::SetApplication(std::string_view name) {
  ConnectionImpl& d = *impl_;
  d.resName = name;
  d.resClass = d.resName;
  if (!d.resClass.empty() && d.resClass[0] >= 'a' && d.resClass[0] <= 'z') d.resClass[0] -= 'a' - 'A';
  d.icon = {};
  for (const TResourceEntry& entry : EmbeddedResources())
    if (entry.name == "MAINICON")
      d.icon = ReadXpm({reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size()});
  // On a colormap the icon's colours are allocated with the first window's, after its
  // background, as they always were: made earlier they would take the cells first.
  if (d.trueColor) MakeIcon(d);
}

std::unique_ptr<ws::Window> Connection::MakeTopLevel(const ws::TopLevelOptions& options,
                                                     ws::EventHandler& handler) {
  return std::make_unique<ClientWindow>(*this, options, handler);
}

std::unique_ptr<ws::Window> Connection::MakeChild(ws::Window& parent, const TRect& bounds, TColor background,
                                                  ws::EventHandler& handler) {
  // The parent must be a window of this backend: the cast throws std::bad_cast for any other.
  // MakeButton comes through here too.
  return std::make_unique<ClientWindow>(*this, dynamic_cast<ClientWindow&>(parent), bounds, background,
                                        handler);
}

std::unique_ptr<ws::Button> Connection::MakeButton(ws::Window& parent, const TRect& bounds,
                                                   const ws::ButtonLook& look, ws::EventHandler& handler,
                                                   std::function<void()> onClick) {
  if (const auto* font = dynamic_cast<const FontFace*>(look.font))
    impl_->unmeasured.emplace_back(font, look.caption);
  return std::make_unique<DrawnButton>(MakeChild(parent, bounds, clBtnFace, handler), look,
                                       std::move(onClick));
}

std::unique_ptr<ws::Font> Connection::OpenFont(std::string_view family, int pixelSize, bool bold,
                                               bool italic) {
  return std::make_unique<FontFace>(*this, family, pixelSize, bold, italic);
}

namespace {

// Looks through the queue for the focus coming to a top-level with nothing but exposures
// before it.
struct FocusAhead {
  Window top;
  bool blocked = false;
};

Bool IsFocusAhead(Display*, XEvent* ev, XPointer arg) {
  auto& look = *reinterpret_cast<FocusAhead*>(arg);
  if (look.blocked) return False;
  if (ev->type == FocusIn || ev->type == FocusOut) {
    // Those the program takes no notice of (the pointer's, an inferior's, a grab's) pass.
    const XFocusChangeEvent& e = ev->xfocus;
    if (e.detail == NotifyPointer || e.detail == NotifyInferior || e.mode == NotifyGrab ||
        e.mode == NotifyUngrab)
      return False;
    if (ev->type == FocusIn && e.window == look.top) return True;
  }
  if (ev->type != Expose) look.blocked = true;
  return False;
}

// Notes whether an exposure is queued, taking nothing from the queue.
Bool IsExposure(Display*, XEvent* ev, XPointer arg) {
  if (ev->type == Expose) *reinterpret_cast<bool*>(arg) = true;
  return False;
}

}  // namespace

void Connection::HandleNextEvent() {
  ConnectionImpl& d = *impl_;
  Accessibility& a11y = *d.accessibility;
  d.MeasureNewCaptions();
  for (;;) {
    if (a11y.DoPendingAction()) return;
    // With nothing else to wait for, Xlib waits; else one wait covers all, and X's events go
    // first whenever there are some.
    if (a11y.Waits() && XPending(d.dpy) == 0) {
      a11y.Wait(ConnectionNumber(d.dpy));
      continue;
    }
    XEvent ev;
    XNextEvent(d.dpy, &ev);
    // The last exposure of a window whose top-level gets the focus right after: the focus is
    // taken first, so that the window paints once in the look it keeps rather than without
    // the focus and then again with it. The exposure waits at the head of the queue.
    if (ev.type == Expose && ev.xexpose.count == 0)
      if (const auto it = d.windows.find(ev.xexpose.window); it != d.windows.end()) {
        const ClientWindowImpl& w = *it->second;
        FocusAhead look{(w.parent ? *w.parent : w).window.get()};
        XEvent focus;
        if (XCheckIfEvent(d.dpy, &focus, IsFocusAhead, reinterpret_cast<XPointer>(&look))) {
          XPutBackEvent(d.dpy, &ev);
          ev = focus;
        }
      }
    d.Track(ev);
    // A screen reader hears the keys first, and a key it consumes goes no further.
    if ((ev.type == KeyPress || ev.type == KeyRelease) && d.windows.contains(ev.xany.window) &&
        a11y.KeyConsumed(ev))
      continue;
    Event event;
    if (!d.Translate(ev, event)) continue;
    const auto it = d.windows.find(ev.xany.window);
    if (it == d.windows.end()) continue;  // a window that has gone since
    const bool paint = event.type == EventType::Paint;
    it->second->handler.HandleEvent(event);
    if (paint && !a11y.WasPainted()) {
      // Once the window is on the screen, its controls' windows with it, and only then, the
      // session is asked about assistive technology.
      bool exposures = false;
      XEvent next;
      XCheckIfEvent(d.dpy, &next, IsExposure, reinterpret_cast<XPointer>(&exposures));
      if (!exposures) {
        XFlush(d.dpy);
        a11y.Painted();
        if (TopLevelPainted) TopLevelPainted();
      }
    }
    return;
  }
}

}  // namespace gv::x11

namespace gv::ws {

// The C library takes this from argv[0] without its directories: "/usr/bin/viewer" gives "viewer".
std::string ProgramName() { return program_invocation_short_name; }

std::unique_ptr<Display> OpenDisplay() { return std::make_unique<x11::Connection>(); }

}  // namespace gv::ws
