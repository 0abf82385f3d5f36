/*
 * Opens a second X connection with a small window that can take the focus from the program. Away
 * and Back both go through FocusOn, which moves the focus and then waits until the server reports
 * it there.
 */
#include "tests/atspi/focus.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace gvtest {

FocusSwitch::FocusSwitch(const XServer& x) : x_(x) {
  dpy_ = XOpenDisplay(x.DisplayName().c_str());
  if (dpy_ == nullptr) throw std::runtime_error("cannot open " + x.DisplayName());
  // Well away from the program's window, so that it covers none of it.
  other_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 1000, 700, 120, 120, 0, 0,
                               WhitePixel(dpy_, DefaultScreen(dpy_)));
  XStoreName(dpy_, other_, "another window");
  XSizeHints hints{};
  // Marks place and size as the user's choice, which window managers usually respect instead of
  // placing the window themselves.
  hints.flags = USPosition | USSize;
  hints.x = 1000;
  hints.y = 700;
  hints.width = hints.height = 120;
  XSetWMNormalHints(dpy_, other_, &hints);
  XWMHints wm{};
  wm.flags = InputHint;
  wm.input = True;
  XSetWMHints(dpy_, other_, &wm);
  XMapWindow(dpy_, other_);
  XSync(dpy_, False);
  // X refuses the focus to a window that is not viewable, so it must show before Away.
  if (!WaitUntil([&] { return x_.Viewable(other_); }))
    throw std::runtime_error("the other window never showed");
}

FocusSwitch::~FocusSwitch() {
  // Closing the connection also destroys the window made on it.
  if (dpy_ != nullptr) XCloseDisplay(dpy_);
}

testing::AssertionResult FocusSwitch::FocusOn(XWindow w) {
  if (x_.HasWindowManager()) {
    x_.Activate(w);
  } else {
    XSetInputFocus(dpy_, w, RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
  }
  if (!WaitUntil([&] { return x_.HasFocus(w); }))
    return testing::AssertionFailure() << "the focus never came to " << w;
  return testing::AssertionSuccess();
}

testing::AssertionResult FocusSwitch::Away() { return FocusOn(other_); }

testing::AssertionResult FocusSwitch::Back(XWindow w) { return FocusOn(w); }

}  // namespace gvtest
