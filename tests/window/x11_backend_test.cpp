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

#include "platform/backends/x11/xlib.h"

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

  explicit PaintedWindow(gv::x11::Connection& d) : display(d) {
    gv::ws::TopLevelOptions o;
    o.title = "expose";
    o.outer = {40, 40, 280, 200};
    o.background = gv::clBtnFace;
    window = display.MakeTopLevel(o, *this);
    window->Show();
    PaintOnce();
  }
  XWindow Id() const { return dynamic_cast<const gv::x11::ClientWindow&>(*window).Id(); }

  void HandleEvent(const gv::ws::Event& event) override {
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

struct Exposure {
  const char* name;
  // The program draws over the area after the server has cleared it and queued the Expose,
  // and before it has read that Expose: the exposure's paint must draw over it again.
  bool drawn_before_read;
  bool fill_sent;  // whether the paint's fill of the background reaches the server
};

void PrintTo(const Exposure& c, std::ostream* os) { *os << c.name; }

class BackgroundFill : public testing::TestWithParam<Exposure> {};

TEST_P(BackgroundFill, AfterAnExposureShowsTheBackgroundAndIsSentOnlyOverDrawing) {
  const Exposure& c = GetParam();
  XServer server({});
  const auto display = ConnectTo(server);
  PaintedWindow shown(*display);
  const Rect area{20, 30, 100, 60};

  // Another client clears the area, as a window over it going away does; the server queues
  // the Expose for the backend, which has not read it yet.
  server.ExposeArea(shown.Id(), area);
  if (c.drawn_before_read) {
    shown.window->FillRect({area.x, area.y, area.x + area.width, area.y + area.height}, kRed);
    display->Sync();
    ASSERT_TRUE(SamePixels(server.Grab(shown.Id(), area.x, area.y, area.width, area.height),
                           Picture(area.width, area.height, {kRed.r, kRed.g, kRed.b}), {}));
  }
  DrawingSeen drawing(server.DisplayName(), shown.Id());
  shown.PaintOnce();

  EXPECT_TRUE(SamePixels(server.Grab(shown.Id(), area.x, area.y, area.width, area.height),
                         Picture(area.width, area.height, kBtnFace), {}));
  EXPECT_EQ(drawing.Bounds(), c.fill_sent ? std::optional(area) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(X11, BackgroundFill,
                         testing::Values(Exposure{"NothingDrawnSince", false, false},
                                         Exposure{"DrawnBeforeTheExposeWasRead", true, true}),
                         CaseName<Exposure>);

}  // namespace
}  // namespace gvtest
