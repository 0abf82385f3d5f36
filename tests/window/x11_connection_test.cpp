// What the X11 backend asks of the server as the display opens, sent without waiting for the
// answers: each is in force, and each answer read, by the time the program uses it.
#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/backends/x11/x11.h"
#include "tests/window/harness.h"
// After GoogleTest, whose templates use names that Xlib defines as macros.
#include <X11/XKBlib.h>

#include "platform/backends/x11/backend.h"

namespace gvtest {
namespace {

struct Ignored final : gv::ws::EventHandler {
  void HandleEvent(const gv::ws::Event&) override {}
};

struct FirstUse {
  const char* name;
  bool font_first;  // the program's order: a font, then the window; else a window with none
};

void PrintTo(const FirstUse& c, std::ostream* os) { *os << c.name; }

class OpenedWithoutWaiting : public testing::TestWithParam<FirstUse> {};

TEST_P(OpenedWithoutWaiting, AtomsAndAutoRepeatAreTheServersOnceUsed) {
  XServer server({});
  setenv("DISPLAY", server.DisplayName().c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  gv::x11::Connection display;
  Display* dpy = display.impl().dpy;

  // A setting of this client's own, so asked on its connection: a held key repeats its press
  // without releases.
  Bool supported = False;
  EXPECT_TRUE(XkbGetDetectableAutoRepeat(dpy, &supported));
  EXPECT_TRUE(supported);

  std::unique_ptr<gv::ws::Font> font;
  if (GetParam().font_first) font = display.OpenFont("MS Sans Serif", 11, false, false);
  Ignored handler;
  gv::ws::TopLevelOptions o;
  o.title = "atoms";
  o.outer = {40, 40, 200, 120};
  o.background = gv::clBtnFace;
  const auto window = display.MakeTopLevel(o, handler);

  const struct {
    gv::x11::AtomName atom;
    const char* name;
  } names[] = {{gv::x11::kWMProtocols, "WM_PROTOCOLS"},
               {gv::x11::kWMDeleteWindow, "WM_DELETE_WINDOW"},
               {gv::x11::kNetSupportingWMCheck, "_NET_SUPPORTING_WM_CHECK"},
               {gv::x11::kUTF8String, "UTF8_STRING"}};
  for (const auto& [atom, name] : names)
    EXPECT_EQ(display.impl().atoms[atom], XInternAtom(dpy, name, True)) << name;
  for (const unsigned asked : display.impl().atomsAsked) EXPECT_EQ(asked, 0u);

  // Another client finds the close box's and the ping's protocols on the window.
  display.Sync();
  Display* other = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(other, nullptr);
  Atom* protocols = nullptr;
  int count = 0;
  const auto id = dynamic_cast<const gv::x11::ClientWindow&>(*window).Id();
  ASSERT_TRUE(XGetWMProtocols(other, id, &protocols, &count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(protocols[0], XInternAtom(other, "WM_DELETE_WINDOW", True));
  EXPECT_EQ(protocols[1], XInternAtom(other, "_NET_WM_PING", True));
  XFree(protocols);
  XCloseDisplay(other);
}

INSTANTIATE_TEST_SUITE_P(X11, OpenedWithoutWaiting,
                         testing::Values(FirstUse{"FontFirst", true}, FirstUse{"WindowFirst", false}),
                         CaseName<FirstUse>);

}  // namespace
}  // namespace gvtest
