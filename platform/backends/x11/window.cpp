// Windows: creating them, what the window manager is told of them (their names, the process
// that owns them, the icon), placing, showing and naming them.
#include <X11/Xlib-xcb.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <tuple>
#include <utility>

#include "platform/backends/x11/backend.h"
#include "platform/backends/x11/encoding.h"
#include "platform/classes/classes.h"
#include "platform/classes/phaseclock.h"

namespace gv::x11 {

namespace {

constexpr long kTopLevelEvents = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                 ButtonReleaseMask | PointerMotionMask | FocusChangeMask |
                                 StructureNotifyMask | PropertyChangeMask;
// A child leaves keys to its top-level, which hands them to the control with the focus.
constexpr long kChildEvents =
    ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;

void SetUtf8Property(ConnectionImpl& d, Window window, Atom name, std::string_view text) {
  XChangeProperty(d.dpy, window, name, d.atoms[kUTF8String], 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

void SetNames(ConnectionImpl& d, Window window, std::string_view title) {
  if (const std::optional<std::string> latin1 = Latin1FromUtf8(title)) {
    // What Xlib's conversion would make of it, without the locale tables it loads first:
    // they cost more than the rest of the window's set-up.
    for (const Atom name : {XA_WM_NAME, XA_WM_ICON_NAME})
      XChangeProperty(d.dpy, window, name, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(latin1->data()),
                      static_cast<int>(latin1->size()));
  } else {
    // Beyond Latin-1 the old properties take compound text.
    const std::string text(title);
    char* list[] = {const_cast<char*>(text.c_str())};
    XTextProperty property{};
    if (Xutf8TextListToTextProperty(d.dpy, list, 1, XStdICCTextStyle, &property) >= Success) {
      XSetWMName(d.dpy, window, &property);
      XSetWMIconName(d.dpy, window, &property);
      XFree(property.value);
    }
  }
  SetUtf8Property(d, window, d.atoms[kNetWMName], title);
  SetUtf8Property(d, window, d.atoms[kNetWMIconName], title);
}

// Which process on which machine owns the window: lets a window manager or task bar kill a
// hung program, and tell apart windows of the same program run from different hosts.
void SetClientIdentity(ConnectionImpl& d, Window window) {
  const long pid = getpid();
  XChangeProperty(d.dpy, window, d.atoms[kNetWMPid], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return;
  char* list[] = {host};
  XTextProperty property{};
  if (XStringListToTextProperty(list, 1, &property) != 0) {
    XSetWMClientMachine(d.dpy, window, &property);
    XFree(property.value);
  }
}

// Whether the bits of a 1-bit image go to this server through XCB as we lay them out, the
// leftmost pixel in each byte's lowest bit (lsb) or reversed in each byte (msb), and how many
// bytes each row takes there; false for a server whose bitmaps are laid out otherwise.
bool BitmapLayout(xcb_connection_t* c, int width, int height, bool& msb, std::size_t& padded) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const bool lsb = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST &&
                   setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  msb = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_MSB_FIRST &&
        setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  const std::size_t pad = setup->bitmap_format_scanline_pad;
  if ((!lsb && !msb) || pad % 8 != 0) return false;
  padded = (static_cast<std::size_t>(width) + pad - 1) / pad * pad / 8;
  return padded * static_cast<std::size_t>(height) + 24 <= std::size_t{xcb_get_maximum_request_length(c)} * 4;
}

// A pixmap of depth filled with rows of bytesPerLine bytes, made through XCB with every request
// checked: their sequence numbers go to checks.
Pixmap PutChecked(ConnectionImpl& d, std::uint8_t depth, int width, int height, const std::uint8_t* rows,
                  std::size_t bytes, std::vector<unsigned>& checks) {
  xcb_connection_t* c = XGetXCBConnection(d.dpy);
  const auto pixmap = xcb_generate_id(c);
  const auto gc = xcb_generate_id(c);
  const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
  checks.push_back(
      xcb_create_pixmap_checked(c, depth, pixmap, static_cast<xcb_drawable_t>(d.root), w, h).sequence);
  checks.push_back(xcb_create_gc_checked(c, gc, pixmap, 0, nullptr).sequence);
  checks.push_back(xcb_put_image_checked(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, w, h, 0, 0, 0, depth,
                                         static_cast<std::uint32_t>(bytes), rows)
                       .sequence);
  checks.push_back(xcb_free_gc_checked(c, gc).sequence);
  return pixmap;
}

// The icon's mask, a bitmap of bits rows of stride bytes each, the leftmost pixel in each
// byte's lowest bit, made and filled through XCB. Xlib, for each bitmap it makes or fills,
// loads the cursor library (with the library that one needs) to see whether the bitmap becomes
// a cursor, and the cursor library then reads the X resources of its theme: tens of kilobytes
// and most of a millisecond before the first paint, for a bitmap that never becomes one.
// Nothing for a server whose bitmaps are laid out otherwise.
Pixmap MakeMask(ConnectionImpl& d, const std::vector<char>& bits, std::size_t stride, int width, int height,
                std::vector<unsigned>& checks) {
  bool msb = false;
  std::size_t padded = 0;
  if (!BitmapLayout(XGetXCBConnection(d.dpy), width, height, msb, padded)) return 0;
  std::vector<std::uint8_t> data(padded * static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
    for (std::size_t x = 0; x < stride; ++x) {
      auto byte = static_cast<std::uint8_t>(bits[y * stride + x]);
      if (msb) {
        byte = static_cast<std::uint8_t>((byte & 0xF0) >> 4 | (byte & 0x0F) << 4);
        byte = static_cast<std::uint8_t>((byte & 0xCC) >> 2 | (byte & 0x33) << 2);
        byte = static_cast<std::uint8_t>((byte & 0xAA) >> 1 | (byte & 0x55) << 1);
      }
      data[y * padded + x] = byte;
    }
  return PutChecked(d, 1, width, height, data.data(), data.size(), checks);
}

// Whether the icon's pixmaps were made, asked of the server once: by the time a window takes
// them, a later request's answer has come back and the server has no more to say of them.
bool IconMade(ConnectionImpl& d) {
  if (!d.iconMade) {
    xcb_connection_t* c = XGetXCBConnection(d.dpy);
    bool made = static_cast<bool>(d.iconPixmap);
    for (const unsigned sequence : d.iconRequests)
      if (xcb_generic_error_t* e = xcb_request_check(c, xcb_void_cookie_t{sequence})) {
        made = false;
        std::free(e);
      }
    d.iconRequests.clear();
    d.iconMade = made;
    if (!made) {
      // What was made of them goes; what was not is no error.
      ErrorTrap trap(d.dpy);
      d.iconPixmap.reset();
      d.iconMask.reset();
      trap.Sync();
    }
  }
  return *d.iconMade;
}

// The icon twice over: as ARGB words for window managers that read _NET_WM_ICON, and the
// display's pixmap with its mask for those that read WM_HINTS.
void SetIcon(ClientWindowImpl& w, const Icon& icon, XWMHints& hints) {
  ConnectionImpl& d = w.d;
  std::vector<unsigned long> words;
  words.reserve(2 + icon.argb.size());
  words.push_back(static_cast<unsigned long>(icon.width));
  words.push_back(static_cast<unsigned long>(icon.height));
  for (const std::uint32_t v : icon.argb) words.push_back(v);
  XChangeProperty(d.dpy, w.window.get(), d.atoms[kNetWMIcon], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(words.data()), static_cast<int>(words.size()));
  if (!d.iconPixmap && !d.iconMade) MakeIcon(d);
  if (!IconMade(d)) throw EOutOfResources("Cannot create the window's icon");
  hints.flags |= IconPixmapHint | IconMaskHint;
  hints.icon_pixmap = d.iconPixmap.get();
  hints.icon_mask = d.iconMask.get();
}

}  // namespace

void MakeIcon(ConnectionImpl& d) {
  d.iconPixmap.reset();
  d.iconMask.reset();
  d.iconRequests.clear();
  d.iconMade.reset();
  const Icon& icon = d.icon;
  if (icon.argb.empty()) return;
  const auto width = static_cast<std::size_t>(icon.width);
  const auto height = static_cast<std::size_t>(icon.height);
  const std::size_t stride = (width * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> bgr(stride * height);
  const std::size_t maskStride = (width + 7) / 8;
  std::vector<char> mask(maskStride * height);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t v = icon.argb[y * width + x];
      std::uint8_t* p = &bgr[y * stride + x * 3];
      p[0] = static_cast<std::uint8_t>(v);
      p[1] = static_cast<std::uint8_t>(v >> 8);
      p[2] = static_cast<std::uint8_t>(v >> 16);
      if (v >> 31)
        mask[y * maskStride + x / 8] = static_cast<char>(mask[y * maskStride + x / 8] | 1 << (x % 8));
    }
  const TPixelView view{icon.width, icon.height, pf24bit, bgr.data(), static_cast<std::ptrdiff_t>(stride),
                        {}};
  int bytesPerLine = 0;
  const std::vector<char> image = ScreenImage(d, view, bytesPerLine);
  bool msb = false;
  std::size_t padded = 0;
  const bool checked =
      !image.empty() &&
      image.size() + 24 <= std::size_t{xcb_get_maximum_request_length(XGetXCBConnection(d.dpy))} * 4 &&
      BitmapLayout(XGetXCBConnection(d.dpy), icon.width, icon.height, msb, padded);
  if (checked) {
    d.iconPixmap = PixmapOwner(
        d.dpy, PutChecked(d, static_cast<std::uint8_t>(d.depth), icon.width, icon.height,
                          reinterpret_cast<const std::uint8_t*>(image.data()), image.size(), d.iconRequests));
    d.iconMask = PixmapOwner(d.dpy, MakeMask(d, mask, maskStride, icon.width, icon.height, d.iconRequests));
    return;
  }
  // A server that takes images otherwise gets them through Xlib, and says at once whether it
  // could make them.
  ErrorTrap trap(d.dpy);
  PixmapOwner pixmap(d.dpy,
                     XCreatePixmap(d.dpy, d.root, static_cast<unsigned>(icon.width),
                                   static_cast<unsigned>(icon.height), static_cast<unsigned>(d.depth)));
  PixmapOwner maskPixmap(d.dpy,
                         XCreateBitmapFromData(d.dpy, d.root, mask.data(), static_cast<unsigned>(icon.width),
                                               static_cast<unsigned>(icon.height)));
  GCOwner gc(d.dpy, XCreateGC(d.dpy, pixmap.get(), 0, nullptr));
  PutPixels(d, pixmap.get(), gc.get(), 0, 0, view, {0, 0, icon.width, icon.height});
  d.iconMade = trap.Sync() == 0;
  if (!*d.iconMade) return;  // what was made of them goes with its owners
  d.iconPixmap = std::move(pixmap);
  d.iconMask = std::move(maskPixmap);
}

ClientWindow::ClientWindow(Connection& display, const ws::TopLevelOptions& o, ws::EventHandler& handler)
    : impl_(std::make_unique<ClientWindowImpl>(display.impl(), handler)) {
  ClientWindowImpl& w = *impl_;
  ConnectionImpl& d = w.d;
  const bool managed = d.manager.Find() != WindowManager::Absent;

  XSetWindowAttributes a{};
  w.background = display.ToRgb(o.background);
  a.background_pixel = d.Pixel(w.background);
  const int colormapChanges = d.colormapChanges;
  a.border_pixel = 0;
  a.colormap = d.colormap;
  a.bit_gravity = ForgetGravity;  // a resize repaints the whole window
  a.event_mask = kTopLevelEvents;
  // Made at the size it has with no frame around it; a manager's frame is taken off below.
  w.size = ws::ClientSizeFor(o.outer, {}, o.scaleM, o.scaleD);
  w.window = WindowOwner(
      d.dpy, XCreateWindow(d.dpy, d.root, o.outer.Left, o.outer.Top, static_cast<unsigned>(w.size.width),
                           static_cast<unsigned>(w.size.height), 0, d.depth, InputOutput, d.visual,
                           CWBackPixel | CWBorderPixel | CWColormap | CWBitGravity | CWEventMask, &a));
  const auto id = w.window.get();
  w.gc = GCOwner(d.dpy, XCreateGC(d.dpy, id, 0, nullptr));

  // The close box, and the manager's question whether the program still answers: one that
  // does not can then be offered to be ended. Set as XSetWMProtocols would, with the atom
  // already known: it would intern WM_PROTOCOLS.
  Atom protocols[] = {d.atoms[kWMDeleteWindow], d.atoms[kNetWMPing]};
  XChangeProperty(d.dpy, id, d.atoms[kWMProtocols], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(protocols), static_cast<int>(std::size(protocols)));
  SetNames(d, id, o.title);
  XClassHint classHint{const_cast<char*>(d.resName.c_str()), const_cast<char*>(d.resClass.c_str())};
  XSetClassHint(d.dpy, id, &classHint);
  SetClientIdentity(d, id);
  if (const auto* owner = dynamic_cast<const ClientWindow*>(o.owner))
    XSetTransientForHint(d.dpy, id, owner->Id());
  if (o.dialog) {
    // A dialog to managers and readers, which may be moved and closed and nothing more: the
    // window type says what it is, and the Motif hint's functions take away minimising and
    // maximising where a manager would still offer them for a dialog (openbox does). Asked here,
    // not at start-up: only the error box needs them.
    char* names[] = {const_cast<char*>("_NET_WM_WINDOW_TYPE"),
                     const_cast<char*>("_NET_WM_WINDOW_TYPE_DIALOG"), const_cast<char*>("_MOTIF_WM_HINTS")};
    Atom atom[3] = {};
    if (XInternAtoms(d.dpy, names, 3, False, atom)) {
      XChangeProperty(d.dpy, id, atom[0], XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&atom[1]), 1);
      constexpr long kFunctions = 1, kMove = 4, kClose = 32;  // flags, and the functions' bits
      long motif[5] = {kFunctions, kMove | kClose, 0, 0, 0};  // flags, functions, decorations, input, status
      XChangeProperty(d.dpy, id, atom[2], atom[2], 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(motif), 5);
    }
  }

  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = True;
  hints.initial_state = NormalState;
  if (!d.icon.argb.empty()) SetIcon(w, d.icon, hints);
  XSetWMHints(d.dpy, id, &hints);

  w.fit.Begin(o);
  // With no window manager to give it the focus, the window takes it itself once mapped.
  w.focusOnMap = !managed;

  XSizeHints size{};
  size.flags = PPosition | PSize | USPosition | PWinGravity;
  size.x = o.outer.Left;
  size.y = o.outer.Top;
  size.width = w.size.width;
  size.height = w.size.height;
  size.win_gravity = NorthWestGravity;
  if (o.dialog) {
    size.flags |= PMinSize | PMaxSize;
    size.min_width = size.max_width = w.size.width;
    size.min_height = size.max_height = w.size.height;
  }
  XSetWMNormalHints(d.dpy, id, &size);
  // The icon's colours may have moved the program to a colormap of its own.
  if (d.colormapChanges != colormapChanges) {
    XSetWindowColormap(d.dpy, id, d.colormap);
    XSetWindowBackground(d.dpy, id, d.Pixel(w.background));
  }
  // Known to the connection only once nothing here can fail: a window whose construction
  // failed is freed, and its events must find nothing.
  d.windows[id] = &w;
}

ClientWindow::ClientWindow(Connection& display, ClientWindow& parent, const TRect& bounds, TColor background,
                           ws::EventHandler& handler)
    : impl_(std::make_unique<ClientWindowImpl>(display.impl(), handler, &parent.impl())) {
  ClientWindowImpl& w = *impl_;
  ConnectionImpl& d = w.d;
  XSetWindowAttributes a{};
  w.background = display.ToRgb(background);
  a.background_pixel = d.Pixel(w.background);
  a.bit_gravity = ForgetGravity;
  a.event_mask = kChildEvents;
  w.size = {std::max(1, bounds.Width()), std::max(1, bounds.Height())};
  w.bounds = {bounds.Left, bounds.Top, bounds.Left + w.size.width, bounds.Top + w.size.height};
  w.window = WindowOwner(
      d.dpy, XCreateWindow(d.dpy, parent.Id(), bounds.Left, bounds.Top, static_cast<unsigned>(w.size.width),
                           static_cast<unsigned>(w.size.height), 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWBackPixel | CWBitGravity | CWEventMask, &a));
  w.gc = GCOwner(d.dpy, XCreateGC(d.dpy, w.window.get(), 0, nullptr));
  d.windows[w.window.get()] = &w;  // last, as for a top-level
  XMapWindow(d.dpy, w.window.get());
  GV_WINDOW(w.window.get(), parent.Id(), bounds.Left, bounds.Top, w.size.width, w.size.height);
}

ClientWindow::~ClientWindow() {
  ClientWindowImpl& w = *impl_;
  const auto id = w.window.get();
  if (w.Gone()) {
    // The server freed the window with its children and its picture when it was destroyed: what
    // frees them here fails, and those errors are expected. So are those of what was drawn there
    // before, still to come: the window stays known until they have.
    ErrorTrap trap(w.d.dpy);
    w.draw.reset();
    w.window.release();
    trap.Sync();
  }
  w.d.windows.erase(id);
  w.d.damage.erase(id);
}

void ClientWindow::SetBounds(const TRect& bounds) {
  ClientWindowImpl& w = *impl_;
  w.size = {std::max(1, bounds.Width()), std::max(1, bounds.Height())};
  w.bounds = {bounds.Left, bounds.Top, bounds.Left + w.size.width, bounds.Top + w.size.height};
  XMoveResizeWindow(w.d.dpy, w.window.get(), bounds.Left, bounds.Top, static_cast<unsigned>(w.size.width),
                    static_cast<unsigned>(w.size.height));
  if (w.parent)
    GV_WINDOW(w.window.get(), w.parent->window.get(), bounds.Left, bounds.Top, w.size.width, w.size.height);
}

void ClientWindow::Place(const TRect& outer, int scaleM, int scaleD) {
  ClientWindowImpl& w = *impl_;
  ConnectionImpl& d = w.d;
  w.fit.Place(outer, scaleM, scaleD);
  // With north-west gravity a manager puts its frame's corner where the client asks to be.
  XMoveResizeWindow(d.dpy, w.window.get(), outer.Left, outer.Top, static_cast<unsigned>(w.size.width),
                    static_cast<unsigned>(w.size.height));
  XClearArea(d.dpy, w.window.get(), 0, 0, 0, 0, True);
  for (const auto& [id, child] : d.windows)
    if (child->parent == &w) XClearArea(d.dpy, id, 0, 0, 0, 0, True);
}

WindowId ClientWindow::Id() const { return impl_->window.get(); }
int ClientWindow::ClientWidth() const { return impl_->size.width; }
int ClientWindow::ClientHeight() const { return impl_->size.height; }

void ClientWindow::Show() {
  XMapRaised(impl_->d.dpy, impl_->window.get());
  XFlush(impl_->d.dpy);
}

void ClientWindow::SetTitle(std::string_view utf8) { SetNames(impl_->d, impl_->window.get(), utf8); }

void ClientWindow::TakeFocus() {
  XSetInputFocus(impl_->d.dpy, impl_->window.get(), RevertToParent, CurrentTime);
}

}  // namespace gv::x11
