// The X11 backend itself in the test's process, its window on a private X server, beside
// clients of the test's own that clear the window, read its pixels back and watch what is drawn
// on it.
#include <poll.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/backends/x11/x11.h"
#include "tests/window/harness.h"
// After GoogleTest, whose templates use names that Xlib defines as macros.
#include <X11/extensions/Xdamage.h>

#include "platform/backends/x11/backend.h"

namespace gvtest {
namespace {

constexpr gv::ws::Rgb kRed{255, 0, 0};

// Every request that draws on the window as the server reports it to another client: the
// damage of each, whether or not it changes a pixel.
class DrawingSeen {
 public:
  DrawingSeen(const std::string& display, XWindow window) : dpy_(XOpenDisplay(display.c_str())) {
    int error_base = 0;
    if (dpy_ == nullptr || !XDamageQueryExtension(dpy_, &event_base_, &error_base))
      throw std::runtime_error("no DAMAGE on " + display);
    damage_ = XDamageCreate(dpy_, window, XDamageReportRawRectangles);
    // A new damage object on a viewable window reports all of it at once: not a drawing.
    Bounds();
  }
  ~DrawingSeen() {
    XDamageDestroy(dpy_, damage_);
    XCloseDisplay(dpy_);
  }
  DrawingSeen(const DrawingSeen&) = delete;
  DrawingSeen& operator=(const DrawingSeen&) = delete;

  // The bounds of what has been drawn since it was made, of the requests the server has handled
  // by now; nothing if none drew.
  std::optional<Rect> Bounds() {
    XSync(dpy_, False);
    std::optional<gv::TRect> seen;
    XEvent ev;
    while (XCheckTypedEvent(dpy_, event_base_ + XDamageNotify, &ev)) {
      const XRectangle& a = reinterpret_cast<const XDamageNotifyEvent&>(ev).area;
      const gv::TRect r{a.x, a.y, a.x + a.width, a.y + a.height};
      seen = seen ? seen->Union(r) : r;
    }
    if (!seen) return std::nullopt;
    return Rect{seen->Left, seen->Top, seen->Width(), seen->Height()};
  }

 private:
  Display* dpy_;
  int event_base_ = 0;
  Damage damage_ = 0;
};

// A top-level of the backend's that paints as a form does: each exposure's area filled with the
// window's background.
struct PaintedWindow final : gv::ws::EventHandler {
  gv::x11::Connection& display;
  std::unique_ptr<gv::ws::Window> window;
  int paints = 0;
  bool closeAsked = false;

  // Shown and, unless told otherwise, painted once.
  explicit PaintedWindow(gv::x11::Connection& d, bool show = true) : display(d) {
    gv::ws::TopLevelOptions o;
    o.title = "expose";
    o.outer = {40, 40, 280, 200};
    o.background = gv::clBtnFace;
    window = display.MakeTopLevel(o, *this);
    if (!show) return;
    window->Show();
    PaintOnce();
  }
  XWindow Id() const { return dynamic_cast<const gv::x11::ClientWindow&>(*window).Id(); }

  void HandleEvent(const gv::ws::Event& event) override {
    if (event.type == gv::ws::EventType::CloseRequest) closeAsked = true;
    if (event.type != gv::ws::EventType::Paint) return;
    ++paints;
    window->FillRect(event.area, display.ToRgb(gv::clBtnFace));
  }

  // Handles the backend's events until the next paint, then has the server handle what it drew.
  void PaintOnce() {
    const int before = paints;
    while (paints == before) {
      ASSERT_TRUE(EventComes()) << "no paint came";
      display.HandleNextEvent();
    }
    display.Sync();
  }
  // Whether an event is queued for the backend or comes within the timeout: HandleNextEvent
  // would wait for ever on a server that sends none.
  bool EventComes() {
    Display* dpy = display.impl().dpy;
    if (XPending(dpy) > 0) return true;
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    return poll(&fd, 1, static_cast<int>(kTimeout.count())) > 0 && XPending(dpy) > 0;
  }
};

// The backend opens the display that DISPLAY names: this server's.
std::unique_ptr<gv::x11::Connection> ConnectTo(const XServer& server) {
  setenv("DISPLAY", server.DisplayName().c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);  // no session bus in the way of the events
  return std::make_unique<gv::x11::Connection>();
}

// Another client on the same server, free to do to the backend's windows what any client may.
class OtherClient {
 public:
  explicit OtherClient(const XServer& server) : dpy_(XOpenDisplay(server.DisplayName().c_str())) {
    if (!dpy_) throw std::runtime_error("cannot open " + server.DisplayName());
  }
  ~OtherClient() { XCloseDisplay(dpy_); }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;
  Display* dpy() const { return dpy_; }

  unsigned long Red() const {
    XColor red{};
    red.red = 0xFFFF;
    XAllocColor(dpy_, DefaultColormap(dpy_, DefaultScreen(dpy_)), &red);
    return red.pixel;
  }
  // An Expose only this client says happened, sent to target and naming window.
  void ForgeExpose(XWindow target, XWindow window, const Rect& r, int count) const {
    XEvent ev{};
    ev.xexpose.type = Expose;
    ev.xexpose.window = window;
    ev.xexpose.x = r.x;
    ev.xexpose.y = r.y;
    ev.xexpose.width = r.width;
    ev.xexpose.height = r.height;
    ev.xexpose.count = count;
    XSendEvent(dpy_, target, False, ExposureMask, &ev);
  }
  void Sync() const { XSync(dpy_, False); }

 private:
  Display* dpy_;
};

constexpr Rect kArea{20, 30, 100, 60};

struct Exposure {
  const char* name;
  bool first_paint;  // the exposure is the one that follows the map, else one after it
  // What happens to the window before the backend reads the exposure: before the map for the
  // first paint, after the first paint for a later one.
  void (*before_read)(const XServer&, const OtherClient&, PaintedWindow&);
  bool fill_sent;  // whether the paint's fill of the background reaches the server
};

void PrintTo(const Exposure& c, std::ostream* os) { *os << c.name; }

class BackgroundFill : public testing::TestWithParam<Exposure> {};

// Whatever the server cleared the area to and whoever asked, the paint leaves the background
// there; its fill is left out only over the server's clear of the first paint.
TEST_P(BackgroundFill, AfterAnExposureShowsTheBackgroundAndIsSentUnlessTheFirstPaintsClear) {
  const Exposure& c = GetParam();
  XServer server({});
  const auto display = ConnectTo(server);
  const OtherClient other(server);
  PaintedWindow shown(*display, !c.first_paint);
  display->Sync();  // the window made, for the other client to name
  c.before_read(server, other, shown);
  other.Sync();
  if (c.first_paint) {
    shown.window->Show();
    display->Sync();  // mapped, cleared and its Expose queued after what came before
  }
  DrawingSeen drawing(server.DisplayName(), shown.Id());
  shown.PaintOnce();

  EXPECT_TRUE(SamePixels(server.Grab(shown.Id(), kArea.x, kArea.y, kArea.width, kArea.height),
                         Picture(kArea.width, kArea.height, kBtnFace), {}));
  const std::optional<Rect> seen = drawing.Bounds();
  EXPECT_EQ(seen.has_value(), c.fill_sent) << (seen ? testing::PrintToString(*seen) : "nothing drawn");
  if (seen) {
    EXPECT_TRUE(seen->Contains(kArea.x, kArea.y) &&
                seen->Contains(kArea.x + kArea.width - 1, kArea.y + kArea.height - 1))
        << *seen;
  }
}

INSTANTIATE_TEST_SUITE_P(
    X11, BackgroundFill,
    testing::Values(
        Exposure{"FirstPaint", true, [](const XServer&, const OtherClient&, PaintedWindow&) {}, false},
        // Another client's Expose, ahead of the server's in the same series, is no clear.
        Exposure{"FirstPaintWithAForgedExposure", true,
                 [](const XServer&, const OtherClient& other, PaintedWindow& w) {
                   other.ForgeExpose(w.Id(), w.Id(), kArea, 1);
                 },
                 true},
        Exposure{"LaterExposure", false,
                 [](const XServer& server, const OtherClient&, PaintedWindow& w) {
                   server.ExposeArea(w.Id(), kArea);
                 },
                 true},
        // The program drew there after the server cleared it and before it read the Expose.
        Exposure{
            "DrawnBeforeTheExposeWasRead", false,
            [](const XServer& server, const OtherClient&, PaintedWindow& w) {
              server.ExposeArea(w.Id(), kArea);
              w.window->FillRect({kArea.x, kArea.y, kArea.x + kArea.width, kArea.y + kArea.height}, kRed);
              w.display.Sync();
            },
            true},
        // Another client gives the window another background, and the server clears to it.
        Exposure{"BackgroundSetByAnotherClient", false,
                 [](const XServer&, const OtherClient& other, PaintedWindow& w) {
                   XSetWindowBackground(other.dpy(), w.Id(), other.Red());
                   XClearArea(other.dpy(), w.Id(), kArea.x, kArea.y, kArea.width, kArea.height, True);
                 },
                 true},
        // No background at all: the server leaves what a window over it showed.
        Exposure{"NoBackgroundAndACoverGone", false,
                 [](const XServer& server, const OtherClient& other, PaintedWindow& w) {
                   XSetWindowBackgroundPixmap(other.dpy(), w.Id(), None);
                   other.Sync();
                   server.CoverAndUncover(w.Id());
                 },
                 true}),
    CaseName<Exposure>);

// Exposures another client forges, naming windows that are not the backend's and one that is,
// are never handed on: none is kept for another's window, and what is kept for the backend's
// own stays a few rectangles, however many come.
TEST(X11, ForgedExposuresAreKeptOnlyForOurWindowsAndBounded) {
  XServer server({});
  const auto display = ConnectTo(server);
  const OtherClient other(server);
  PaintedWindow shown(*display);
  constexpr int kForged = 5000;
  for (int i = 0; i < kForged; ++i) {
    other.ForgeExpose(shown.Id(), 0x10000000 + static_cast<XWindow>(i), {i % 200, i % 100, 3, 3}, 1);
    other.ForgeExpose(shown.Id(), shown.Id(), {i % 200, i % 100, 3, 3}, 1);
  }
  // Then something the backend hands on, so that the loop comes back when all were read.
  other.Sync();
  server.SendDelete(shown.Id());
  while (!shown.closeAsked) {
    ASSERT_TRUE(shown.EventComes()) << "the close never came";
    display->HandleNextEvent();
  }
  EXPECT_EQ(shown.paints, 1);
  const auto& damage = display->impl().damage;
  ASSERT_LE(damage.size(), 1u);
  if (!damage.empty()) {
    EXPECT_EQ(damage.begin()->first, shown.Id());
    EXPECT_LE(damage.begin()->second.parts.size(), gv::x11::ConnectionImpl::Exposure::kMaxParts);
  }
}

}  // namespace
}  // namespace gvtest
