// Other clients set what they like on the program's windows and send it what they like. Here the
// test poses as a window manager that tells frame extents, and tells impossible ones, at start
// and while the program runs; and, as any client can, sends the window a ConfigureNotify of a
// size it does not have and a DestroyNotify while it lives. The window keeps the size the
// stored layout gives it, the photo and a press stay exact, and the program runs on until it is
// closed. And it answers such a manager's ping.
#include <algorithm>

#include "tests/window/program_test.h"
// After the test's own headers: Xlib's macros (None, Bool) would break them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the table below by name

// A window manager in name only: the root's hints say it tells frame extents, and it answers
// each request for them with the extents it is given. It frames nothing.
class PosingManager {
 public:
  explicit PosingManager(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
    if (!dpy_) throw std::runtime_error("cannot open display " + display);
    const Window root = DefaultRootWindow(dpy_);
    check_ = XCreateSimpleWindow(dpy_, root, -10, -10, 1, 1, 0, 0, 0);
    for (const Window w : {root, check_})
      XChangeProperty(dpy_, w, Intern("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&check_), 1);
    const long supported[] = {static_cast<long>(Intern("_NET_FRAME_EXTENTS")),
                              static_cast<long>(Intern("_NET_REQUEST_FRAME_EXTENTS"))};
    XChangeProperty(dpy_, root, Intern("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 2);
    XSelectInput(dpy_, root, SubstructureNotifyMask);
    XSync(dpy_, False);
  }
  ~PosingManager() { XCloseDisplay(dpy_); }
  PosingManager(const PosingManager&) = delete;
  PosingManager& operator=(const PosingManager&) = delete;

  void SetExtents(XWindow w, long each) {
    const long extents[] = {each, each, each, each};
    XChangeProperty(dpy_, w, Intern("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(extents), 4);
    XSync(dpy_, False);
  }

  // Answers the first request for frame extents that comes within timeout; false if none came.
  bool AnswerRequest(long each, Millis timeout) {
    const Atom request = Intern("_NET_REQUEST_FRAME_EXTENTS");
    return WaitUntil(
        [&] {
          while (XPending(dpy_) > 0) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type == ClientMessage && ev.xclient.message_type == request) {
              SetExtents(ev.xclient.window, each);
              return true;
            }
          }
          return false;
        },
        timeout);
  }

  // Whether w lists the manager's question whether it still answers among its protocols.
  bool TakesPings(XWindow w) {
    Atom* protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(dpy_, w, &protocols, &count)) return false;
    const bool listed = std::find(protocols, protocols + count, Intern("_NET_WM_PING")) != protocols + count;
    XFree(protocols);
    return listed;
  }
  // Asks w whether its program still answers, as a manager does before it offers to end a program
  // that does not; whether the answer, back on the root, came within timeout.
  bool Ping(XWindow w, long stamp, Millis timeout) {
    const Window root = DefaultRootWindow(dpy_);
    XEvent ping{};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = w;
    ping.xclient.message_type = Intern("WM_PROTOCOLS");
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = static_cast<long>(Intern("_NET_WM_PING"));
    ping.xclient.data.l[1] = stamp;
    ping.xclient.data.l[2] = static_cast<long>(w);
    XSendEvent(dpy_, w, False, NoEventMask, &ping);
    XSync(dpy_, False);
    return WaitUntil(
        [&] {
          XEvent ev;
          while (XCheckTypedWindowEvent(dpy_, root, ClientMessage, &ev))
            if (ev.xclient.data.l[0] == ping.xclient.data.l[0] && ev.xclient.data.l[1] == stamp &&
                ev.xclient.data.l[2] == static_cast<long>(w))
              return true;
          return false;
        },
        timeout);
  }

  // What any client can send a window: events of the server's kind, marked as sent.
  void SendConfigure(XWindow w, int x, int y, int width, int height) {
    XEvent ev{};
    ev.xconfigure.type = ConfigureNotify;
    ev.xconfigure.event = ev.xconfigure.window = w;
    ev.xconfigure.x = x;
    ev.xconfigure.y = y;
    ev.xconfigure.width = width;
    ev.xconfigure.height = height;
    XSendEvent(dpy_, w, False, StructureNotifyMask, &ev);
    XSync(dpy_, False);
  }
  void SendDestroy(XWindow w) {
    XEvent ev{};
    ev.xdestroywindow.type = DestroyNotify;
    ev.xdestroywindow.event = ev.xdestroywindow.window = w;
    XSendEvent(dpy_, w, False, StructureNotifyMask, &ev);
    XSync(dpy_, False);
  }

 private:
  Atom Intern(const char* name) { return XInternAtom(dpy_, name, False); }

  Display* dpy_;
  Window check_ = 0;
};

struct HostileExtents {
  const char* name;
  long each;  // every side's extent, as the property's 32 bits hold it
};

class HostileManager : public ProgramTest, public testing::WithParamInterface<HostileExtents> {
 protected:
  testing::AssertionResult ClientSizeIs(int width, int height) const {
    Rect r;
    if (WaitUntil([&] {
          r = x_->ClientRect(form_);
          return r.width == width && r.height == height;
        }))
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << "client area " << r << ", not " << width << " x " << height;
  }

  void PhotoAndPressExact() {
    x_->ExposeArea(form_, kPhotoRect);
    EXPECT_TRUE(WaitForPhoto());
    x_->ExposeArea(form_, kRenditionRect);
    ASSERT_TRUE(WaitForBackgroundAtRendition());
    ClickButton();
    EXPECT_TRUE(WaitForRendition());
  }
};

TEST_P(HostileManager, WindowKeepsItsSizeAndRunsOn) {
  const long hostile = GetParam().each;
  StartServer({.depth = 24});
  PosingManager manager(x_->DisplayName());
  program_ = x_->Launch(GV_PROGRAM, "grayview");
  // Answered at start; if the program has given up waiting by then, it reads them when set.
  manager.AnswerRequest(hostile, kTimeout);
  form_ = x_->WaitForTopLevel("Form1");
  EXPECT_TRUE(ClientSizeIs(kFormRect.width, kFormRect.height)) << "at start";
  PhotoAndPressExact();

  // While it runs: the impossible extents again, a size the window does not have, and its end.
  manager.SetExtents(form_, hostile);
  manager.SendConfigure(form_, 5, 5, 65535, 1);
  manager.SendDestroy(form_);
  // Extents a manager could have: the window is fitted to them, from the size it really has.
  manager.SetExtents(form_, 2);
  EXPECT_TRUE(ClientSizeIs(kFormRect.width - 4, kFormRect.height - 4)) << "after real extents";
  ASSERT_TRUE(program_->Running()) << "a forged DestroyNotify ended the program";
  PhotoAndPressExact();

  x_->SendDelete(form_);
  EXPECT_EQ(program_->Wait(), std::optional<int>(0));
  EXPECT_EQ(program_->Stderr(), "");
}

// A manager's ping is answered while the window is served, before and after a press.
TEST_F(ProgramTest, AnswersTheManagersPing) {
  StartServer({.depth = 24});
  PosingManager manager(x_->DisplayName());
  program_ = x_->Launch(GV_PROGRAM, "grayview");
  manager.AnswerRequest(0, kTimeout);
  form_ = x_->WaitForTopLevel("Form1");
  ASSERT_TRUE(WaitForPhoto());
  EXPECT_TRUE(manager.TakesPings(form_));
  EXPECT_TRUE(manager.Ping(form_, 1000, kTimeout)) << "no answer to the first ping";
  ClickButton();
  ASSERT_TRUE(WaitForRendition());
  EXPECT_TRUE(manager.Ping(form_, 2000, kTimeout)) << "no answer after a press";
  x_->SendDelete(form_);
  EXPECT_EQ(program_->Wait(), std::optional<int>(0));
  EXPECT_EQ(program_->Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Window, HostileManager,
                         testing::Values(HostileExtents{"LargestInt", 0x7fffffff},
                                         HostileExtents{"Negative", -100000},
                                         HostileExtents{"BeyondTheScreen", 30000}),
                         CaseName<HostileExtents>);

}  // namespace
}  // namespace gvtest
