// The program under a manager that says nothing of its frame and, asked for a new size,
// resizes the window first and its frame a good while later, as weston's manager for Xwayland
// can under load. Between the two the old frame holds the new window: measured then, the frame
// looks bigger by the step just taken. The program must still end with its frame at the stored
// size. The manager is a small one of the test's own, so that the order is always that one.
#include "tests/window/program_test.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace gvtest {
namespace {

// A frame of plain borders and a title bar, opaque: no shadow to find.
constexpr int kLeft = 4, kRight = 4, kTop = 20, kBottom = 4;

class SlowFrameManager {
 public:
  explicit SlowFrameManager(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
    if (!dpy_) throw std::runtime_error("the test's manager cannot open " + display);
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(dpy_, False);
    thread_ = std::thread([this] { Run(); });
  }
  ~SlowFrameManager() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(dpy_);
  }
  SlowFrameManager(const SlowFrameManager&) = delete;
  SlowFrameManager& operator=(const SlowFrameManager&) = delete;

  // Whether the first resize asked has been answered: the window first, then its frame, then
  // what was asked meanwhile.
  bool FirstResizeDone() const { return firstDone_; }

 private:
  // Waits, at most timeout, for the client to ask for a new size.
  bool NextConfigureRequest(XEvent& ev, Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (XCheckTypedEvent(dpy_, ConfigureRequest, &ev)) return true;
      const auto left =
          std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left));
    }
  }

  void Run() {
    while (!stop_) {
      pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
      if (XPending(dpy_) == 0 && poll(&fd, 1, 20) <= 0) continue;
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (ev.type == MapRequest) Frame(ev.xmaprequest.window);
      if (ev.type == ConfigureRequest) Configure(ev.xconfigurerequest);
    }
  }

  void Frame(Window client) {
    XWindowAttributes a{};
    XGetWindowAttributes(dpy_, client, &a);
    client_ = client;
    frame_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), a.x, a.y,
                                 static_cast<unsigned>(a.width + kLeft + kRight),
                                 static_cast<unsigned>(a.height + kTop + kBottom), 0, 0, 0x808080);
    XSelectInput(dpy_, frame_, SubstructureRedirectMask);  // the client's requests come here
    XReparentWindow(dpy_, client, frame_, kLeft, kTop);
    XMapWindow(dpy_, client);
    XMapWindow(dpy_, frame_);
    XSync(dpy_, False);
  }

  void ResizeFrame() {
    XWindowAttributes a{};
    XGetWindowAttributes(dpy_, client_, &a);
    XResizeWindow(dpy_, frame_, static_cast<unsigned>(a.width + kLeft + kRight),
                  static_cast<unsigned>(a.height + kTop + kBottom));
    // What a manager tells a client of where its window now is.
    XEvent notify{};
    notify.xconfigure.type = ConfigureNotify;
    notify.xconfigure.event = notify.xconfigure.window = client_;
    XWindowAttributes f{};
    XGetWindowAttributes(dpy_, frame_, &f);
    notify.xconfigure.x = f.x + kLeft;
    notify.xconfigure.y = f.y + kTop;
    notify.xconfigure.width = a.width;
    notify.xconfigure.height = a.height;
    XSendEvent(dpy_, client_, False, StructureNotifyMask, &notify);
    XSync(dpy_, False);
  }

  void Configure(const XConfigureRequestEvent& request) {
    if (request.window != client_) {  // not framed yet: as asked
      XWindowChanges changes{
          request.x,     request.y,     request.width, request.height, request.border_width,
          request.above, request.detail};
      XConfigureWindow(dpy_, request.window, static_cast<unsigned>(request.value_mask), &changes);
      return;
    }
    XWindowChanges changes{};
    changes.width = request.width;
    changes.height = request.height;
    XConfigureWindow(dpy_, client_, request.value_mask & (CWWidth | CWHeight), &changes);
    XSync(dpy_, False);
    if (firstDone_) {
      ResizeFrame();
      return;
    }
    // The first time, the frame follows only after a second: what the client asks meanwhile,
    // measuring the old frame around the new window, waits its turn till the client has had
    // that long to take the frame's resize in too.
    XEvent meanwhile;
    const bool asked = NextConfigureRequest(meanwhile, 1000ms);
    ResizeFrame();
    if (asked) {
      NextConfigureRequest(meanwhile, 500ms);
      changes.width = meanwhile.xconfigurerequest.width;
      changes.height = meanwhile.xconfigurerequest.height;
      XConfigureWindow(dpy_, client_, meanwhile.xconfigurerequest.value_mask & (CWWidth | CWHeight),
                       &changes);
      ResizeFrame();
    }
    firstDone_ = true;
  }

  Display* dpy_;
  Window client_ = 0, frame_ = 0;
  std::atomic<bool> stop_{false}, firstDone_{false};
  std::thread thread_;
};

class SlowFrame : public ProgramTest {};

TEST_F(SlowFrame, FrameEndsAtTheStoredSizeWhenTheManagerResizesItAfterTheWindow) {
  StartServer({});
  SlowFrameManager manager(x_->DisplayName());
  program_ = x_->Launch(GV_PROGRAM, "grayview");
  form_ = x_->WaitForTopLevel("Form1");
  ASSERT_TRUE(WaitUntil([&] { return manager.FirstResizeDone(); }));
  EXPECT_TRUE(WaitUntil([&] { return x_->OuterRect(form_) == kFormRect; }))
      << "frame " << x_->OuterRect(form_) << ", client " << x_->ClientRect(form_);
  EXPECT_EQ(x_->ClientRect(form_),
            (Rect{kFormRect.x + kLeft, kFormRect.y + kTop, kFormRect.width - kLeft - kRight,
                  kFormRect.height - kTop - kBottom}));
}

}  // namespace
}  // namespace gvtest
