// Inside platform/backends/x11 only: the X headers and the state behind the public classes.
// Each concern has a file of its own, named as in the other backends: display.cpp (the
// connection: opening it, its errors, the screen, its loop), events.cpp (X events turned into
// the window system's vocabulary), window.cpp (making windows, naming them, their icon),
// frame.h and frame.cpp (the window manager's frame: the probe, its extents, measuring it and
// its shadow, the fit and when to measure again), draw.cpp (drawing on windows), image.cpp
// (pixels to the server, through the shared-memory segment or in requests), font.cpp (Xft
// fonts) with fontconfig.cpp (finding them quickly), colors.cpp (the pixel values of colours),
// pixels.cpp (the conversions to the screen's format), encoding.cpp (text between UTF-8 and
// Latin-1) and accessibility.cpp (the accessible tree through platform/backends/atspi).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/backends/x11/frame.h"
#include "platform/backends/x11/pixels.h"
#include "platform/backends/x11/x11.h"
#include "platform/pixels/xpm.h"
#include "platform/windowsystem/clientsize.h"

namespace gv::x11 {

class Accessibility;

// One owner per kind of X resource: the id and the call that frees it.
template <typename T, void (*Free)(Display*, T)>
class Owned {
 public:
  Owned() = default;
  Owned(Display* dpy, T id) : dpy_(dpy), id_(id) {}
  ~Owned() { reset(); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : dpy_(other.dpy_), id_(other.id_) { other.id_ = T{}; }
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      dpy_ = other.dpy_;
      id_ = other.id_;
      other.id_ = T{};
    }
    return *this;
  }
  T get() const { return id_; }
  explicit operator bool() const { return id_ != T{}; }
  // Gives up the id without freeing it: the server has freed it already.
  void release() { id_ = T{}; }
  void reset() {
    if (id_ != T{}) Free(dpy_, id_);
    id_ = T{};
  }

 private:
  Display* dpy_ = nullptr;
  T id_{};
};

inline void FreeWindow(Display* d, Window w) { XDestroyWindow(d, w); }
inline void FreePixmap(Display* d, Pixmap p) { XFreePixmap(d, p); }
inline void FreeGC(Display* d, GC gc) { XFreeGC(d, gc); }
inline void FreeDraw(Display*, XftDraw* draw) { XftDrawDestroy(draw); }
inline void FreeFont(Display* d, XftFont* font) { XftFontClose(d, font); }
inline void FreeColormap(Display* d, Colormap colormap) { XFreeColormap(d, colormap); }

using WindowOwner = Owned<Window, FreeWindow>;
using PixmapOwner = Owned<Pixmap, FreePixmap>;
using GCOwner = Owned<GC, FreeGC>;
using DrawOwner = Owned<XftDraw*, FreeDraw>;
using FontOwner = Owned<XftFont*, FreeFont>;
using ColormapOwner = Owned<Colormap, FreeColormap>;

// The read-only cells allocated in one colormap, given back together in one request.
class CellsOwner {
 public:
  CellsOwner(Display* dpy, Colormap colormap) : dpy_(dpy), colormap_(colormap) {}
  ~CellsOwner() {
    if (!pixels_.empty()) XFreeColors(dpy_, colormap_, pixels_.data(), static_cast<int>(pixels_.size()), 0);
  }
  CellsOwner(const CellsOwner&) = delete;
  CellsOwner& operator=(const CellsOwner&) = delete;
  void Add(unsigned long pixel) { pixels_.push_back(pixel); }

 private:
  Display* dpy_;
  Colormap colormap_;
  std::vector<unsigned long> pixels_;
};

// A colour for text: one Xft allocated in a colormap, given back to it when the owner goes, or
// one of the cells the connection holds, which it only borrows.
class TextColorOwner {
 public:
  // Borrows a cell the connection holds.
  explicit TextColorOwner(const XftColor& color) : color_(color) {}
  // Owns a colour Xft allocated in colormap.
  TextColorOwner(Display* dpy, Visual* visual, Colormap colormap, const XftColor& color)
      : dpy_(dpy), visual_(visual), colormap_(colormap), color_(color) {}
  ~TextColorOwner() {
    if (dpy_) XftColorFree(dpy_, visual_, colormap_, &color_);
  }
  TextColorOwner(const TextColorOwner&) = delete;
  TextColorOwner& operator=(const TextColorOwner&) = delete;
  const XftColor& get() const { return color_; }

 private:
  Display* dpy_ = nullptr;
  Visual* visual_ = nullptr;
  Colormap colormap_ = 0;
  XftColor color_;
};

// A width or height as X takes it: none below zero.
inline unsigned Extent(int v) { return static_cast<unsigned>(std::max(0, v)); }

enum AtomName {
  kWMProtocols,
  kWMDeleteWindow,
  kNetWMName,
  kNetWMIconName,
  kNetWMIcon,
  kNetWMPid,
  kNetFrameExtents,
  kNetRequestFrameExtents,
  kNetSupported,
  kNetSupportingWMCheck,
  kUTF8String,
  kNetWMPing,
  kAtomCount
};

// Collects X errors of the requests made while it lives instead of reporting them. Traps
// nest: an error goes to the innermost trap that was set before its request was made.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* dpy);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Waits for the server to handle the requests so far; the first error code, or 0.
  int Sync();

  // The trap for an error of request `serial`, if any is set.
  static ErrorTrap* For(unsigned long serial);
  void Collect(int code) {
    if (error_ == 0) error_ = code;
  }

 private:
  Display* dpy_;
  unsigned long first_;
  int error_ = 0;
  ErrorTrap* outer_;
};

// image.cpp: pixels handed to the server through memory both sides map (MIT-SHM), for a local server
// that offers it: one segment for the display, grown as needed and reused. It is marked for
// removal as soon as both sides have attached it, so it goes with the process however that
// ends.
class SharedPixels {
 public:
  SharedPixels() = default;
  ~SharedPixels();
  SharedPixels(const SharedPixels&) = delete;
  SharedPixels& operator=(const SharedPixels&) = delete;

  // Counts an image large enough for the segment; whether the segment is worth having for it.
  // Not for the first: a window that puts one picture once, as the first paint does, would pay
  // the segment's round trips and its pages for as long as the program runs and gain a copy
  // at most. Pictures put again and again, as presses do, repay it.
  bool WorthHaving() { return ++large_images_ > 1; }
  // Whether the server can take pixels this way; found out at the first call.
  bool Usable(Display* dpy);
  // The segment, at least `bytes` long and no longer read by the server; nullptr if no such
  // segment can be had.
  XShmSegmentInfo* Acquire(Display* dpy, std::size_t bytes);
  // Where the segment's description lives, for images made before it is acquired.
  XShmSegmentInfo* Info() { return &info_; }
  // The server reads the segment until it has handled the request just made.
  void InUse(Display* dpy) { pending_ = NextRequest(dpy) - 1; }
  void Close(Display* dpy);

 private:
  bool Attach(Display* dpy, std::size_t bytes);
  void Detach(Display* dpy);

  enum class State { Unknown, Usable, Unusable } state_ = State::Unknown;
  XShmSegmentInfo info_{};
  std::size_t size_ = 0;
  unsigned long pending_ = 0;  // the last request that reads the segment; 0 if none
  int large_images_ = 0;
};

// Closes the connection when it goes. The connection's state holds one right after the
// connection itself, so that every owner of a resource declared after it frees that first.
class DisplayCloser {
 public:
  explicit DisplayCloser(Display*& dpy) : dpy_(dpy) {}
  ~DisplayCloser() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  DisplayCloser(const DisplayCloser&) = delete;
  DisplayCloser& operator=(const DisplayCloser&) = delete;

 private:
  Display*& dpy_;
};

struct ConnectionImpl {
  ~ConnectionImpl();

  Display* dpy = nullptr;
  DisplayCloser closer{dpy};
  int screen = 0;
  Window root = 0;
  Visual* visual = nullptr;
  Colormap colormap = 0;
  int depth = 0;
  int dpi = 96;
  bool trueColor = false;
  TrueColorLayout layout;  // for TrueColor visuals
  Atom atoms[kAtomCount] = {};
  // display.cpp: the atoms' requests, sent as the display opens (sequence numbers; 0 once
  // read). TakeAtoms reads them; AskRender, the text's first round trip, brings them in.
  unsigned atomsAsked[kAtomCount] = {};
  void TakeAtoms();
  // Asks for the Render extension, as Xft does first when a font is opened (it then finds the
  // answer kept), notes its error codes, and takes the atoms that came back before it.
  void AskRender();
  bool renderAsked = false;
  // frame.cpp: what runs the screen's window frames.
  ManagerProbe manager{*this};

  SharedPixels shared;
  // The accessible tree for assistive technology; it loads nothing until that is on.
  std::unique_ptr<Accessibility> accessibility;

  // What every top-level says of the program: WM_CLASS, and the icon (none when empty).
  std::string resName, resClass;
  Icon icon;
  // window.cpp: the icon as a pixmap and its mask, for managers that read WM_HINTS, made once
  // for every top-level when the program is named (MakeIcon). The requests that made them are
  // checked when a window first takes them: by then a later answer has come back, and checking
  // costs no round trip of its own.
  PixmapOwner iconPixmap, iconMask;
  std::vector<unsigned> iconRequests;  // sequence numbers of the checked requests
  std::optional<bool> iconMade;        // once checked

  // The windows of the display, each with the handler of its events.
  std::map<Window, ClientWindowImpl*> windows;
  // Exposures of our own windows gathered until the last of a series: their bounds, the
  // rectangles themselves (the server cleared them to the window's background), and whether
  // they may be taken as the server's clear. A series keeps a few rectangles at most, and beyond
  // that only their bounds, so that no stream of exposures, another client's forgeries among
  // them, can grow it.
  struct Exposure {
    static constexpr std::size_t kMaxParts = 8;
    TRect area;
    std::vector<TRect> parts;
    bool clean = true;
  };
  std::map<Window, Exposure> damage;
  int renderErrorBase = -1;  // the Render extension's first error code, if it has one
  // font.cpp: captions of buttons made since the last wait for an event, with their fonts,
  // measured once the requests before are sent and before the wait (HandleNextEvent), so that
  // their glyphs are rendered and sent while the server maps the window, not in the first
  // paint. A font that goes takes its captions with it.
  std::vector<std::pair<const FontFace*, std::string>> unmeasured;
  void MeasureNewCaptions();

  // An error about one of our windows or its picture that the program did not bring about:
  // another client destroyed the window. The window is marked gone, and true returned.
  bool GoneWindowError(const XErrorEvent& e);

  // colors.cpp: the pixel values of colours on this screen. On a colormap screen they are cells
  // the program holds read-only, which no client can change: its own allocations, or cells of
  // the same colour shared with others. Where the nearest cell of a full default colormap is
  // another client's to change, the program's windows take a colormap of their own, are given
  // their backgrounds again in it and repainted whole; the values handed out before then are no
  // longer right, and colormapChanges counts such changes.
  unsigned long Pixel(Rgb color);
  const XftColor& TextColor(Rgb color);
  std::span<const std::uint32_t> CubeTable();
  // The pixel values of a picture's colour table.
  std::vector<std::uint32_t> PaletteTable(std::span<const PALETTEENTRY> colors);
  int colormapChanges = 0;
  // events.cpp: what an event changes of our windows (their size, their frame's fit, the
  // focus without a manager), then what it means to their handlers, if anything.
  void Track(const XEvent& ev);
  bool Translate(XEvent& ev, Event& out);
  void AnswerPing(const XEvent& ev);

 private:
  std::optional<unsigned long> Allocate(XColor color);
  std::optional<unsigned long> ShareNearest(const XColor& want);
  void UseOwnColormap();

  // Colours of a colormap screen, held for the life of the display so that drawing the same
  // bitmap again allocates nothing: every colour asked for, allocated or mapped to the nearest.
  std::unordered_map<std::uint32_t, unsigned long> cells_;
  // The read-only cells we hold in the default colormap, from the first one allocated; those of
  // our own colormap go with it.
  std::optional<CellsOwner> defaultCells_;
  ColormapOwner ownColormap_;
  std::vector<bool> held_;  // by pixel: the cells of the colormap in use that we hold
  // The colormap's contents, read when it was full, and which of its cells cannot be shared
  // (another client may change them).
  std::vector<XColor> snapshot_;
  std::vector<bool> unshared_;
  std::vector<std::uint32_t> cube_;
  // Declared after the colormap it may have been allocated in, so that it goes first.
  std::map<std::uint32_t, TextColorOwner> textColors_;
};

struct ClientWindowImpl {
  ClientWindowImpl(ConnectionImpl& display, ws::EventHandler& events,
                   ClientWindowImpl* parentWindow = nullptr)
      : d(display), handler(events), parent(parentWindow) {}
  ConnectionImpl& d;
  ws::EventHandler& handler;
  ClientWindowImpl* parent;  // a child's top-level, which outlives it
  // Destroyed by another client: the server has freed the window, its children and its picture.
  bool gone = false;
  bool Gone() const { return gone || (parent && parent->Gone()); }
  // Mapped, as its last MapNotify or UnmapNotify said. Drawing on a window that is not viewable
  // shows nothing, and is not sent: the Expose that follows the map has it drawn.
  bool mapped = false;
  bool Viewable() const { return mapped && (!parent || parent->Viewable()); }
  Picture picture = 0;  // the Render picture text is drawn through, once there is one
  // Freed in reverse order: what draws on the window before the window.
  WindowOwner window;
  GCOwner gc;
  DrawOwner draw;
  ws::ClientSize size;
  bool focusOnMap = false;
  std::optional<XRectangle> clip;
  ws::Rgb background;  // what the server clears the window to
  TRect bounds;        // a child's, in its parent
  // The parts of the window that show its background since the server cleared them for the
  // first paint, while nothing has drawn over them: a fill of the background there would change
  // nothing, and is not sent. Only the first paint's clear is taken on trust: the program has just
  // set the background the server clears to. Any client may change that attribute later, and no
  // event tells of it, so every later exposure is painted whole; only a client that changed it
  // between the window's creation and its first paint could spoil the first. The sequence number
  // of the last request that drew on the window tells whether the server cleared an exposure
  // after it or before.
  std::vector<TRect> cleared;
  unsigned long drawnThrough = 0;
  bool painted = false;  // a paint has been handed to the window's handler
  // What a fill of color over rect would change: nothing when it is the background and every
  // pixel it would set is cleared or under a mapped child.
  bool FillChangesNothing(const TRect& rect, ws::Rgb color) const;
  // A request that draws on the window has just been queued.
  void Drew();

  // frame.cpp: a top-level's fit to the manager's frame.
  FrameFit fit{*this};

  // draw.cpp: the Xft draw text goes through, made the first time text is drawn.
  XftDraw* Draw();
};

struct FontFaceImpl {
  ConnectionImpl& d;
  FontOwner font;
};

// window.cpp: makes the icon's pixmaps for every top-level (ConnectionImpl::iconPixmap), or
// none if the program has no icon; frees those made before.
void MakeIcon(ConnectionImpl& d);

// image.cpp: the rows of pixels in the screen's format exactly as the server takes a ZPixmap of its
// depth, and their length; nothing when the server wants another byte order or row padding
// than Xlib's images have.
std::vector<char> ScreenImage(ConnectionImpl& d, const TPixelView& pixels, int& bytesPerLine);

// Copies area of pixels to (x, y) of drawable in the screen's format.
void PutPixels(ConnectionImpl& d, Drawable drawable, GC gc, int x, int y, const TPixelView& pixels,
               const TRect& area);

}  // namespace gv::x11
