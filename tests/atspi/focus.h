// Moving the keyboard focus off the program's window and back, as a user does who switches to
// another window and returns: on a connection of its own, with a window of its own to take the
// focus meanwhile.
#pragma once

#include "tests/window/harness.h"

namespace gvtest {

class FocusSwitch {
 public:
  explicit FocusSwitch(const XServer& x);
  ~FocusSwitch();
  FocusSwitch(const FocusSwitch&) = delete;
  FocusSwitch& operator=(const FocusSwitch&) = delete;

  // Gives the focus to the other window, through the window manager where there is one, and
  // waits until it has it.
  testing::AssertionResult Away();
  // Gives it back to w and waits until w has it.
  testing::AssertionResult Back(XWindow w);

 private:
  testing::AssertionResult FocusOn(XWindow w);

  const XServer& x_;
  _XDisplay* dpy_ = nullptr;
  XWindow other_ = 0;
};

}  // namespace gvtest
