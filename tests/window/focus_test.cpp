// The keyboard focus: whenever the form gets it back (restored from minimised, another window
// had it, the error box dismissed), the button has it again, and Space presses. Under openbox,
// and without a window manager, where nothing minimises and the tests hand the focus as one would.
#include <X11/keysym.h>

#include "tests/window/program_test.h"

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the table below by name

class FocusBack;

struct FocusCase {
  const char* name;
  bool window_manager;
  const char* program;
  void (FocusBack::*away_and_back)();
};

class FocusBack : public ProgramTest, public testing::WithParamInterface<FocusCase> {
 public:
  void Minimised() {
    MinimiseAndRestore(*x_, form_);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntil([&] { return x_->HasFocus(form_); })) << "the form never got the focus back";
    // openbox gives the focus before the server asks the window to repaint; the repaint would
    // take a rendition painted before it away again.
    ASSERT_TRUE(WaitForPhoto()) << "the restored form never repainted";
  }

  // Another client's window takes the focus (a new window under the manager), and the form gets
  // it back (the manager activates it, as a task bar or Alt+Tab has it do).
  void OtherWindow() {
    const XWindow other = x_->MapOtherWindow("Other");
    if (!x_->HasWindowManager()) x_->SetFocus(other);
    ASSERT_TRUE(WaitUntil([&] { return x_->HasFocus(other) && !x_->HasFocus(form_); }))
        << "the other window never took the focus";
    if (x_->HasWindowManager())
      x_->Activate(form_);
    else
      x_->SetFocus(form_);
    ASSERT_TRUE(WaitUntil([&] { return x_->HasFocus(form_); })) << "the form never got the focus back";
    x_->Destroy(other);
  }

  // A press whose pixel store is refused shows the error box; its OK dismisses it.
  void ErrorBox() {
    ASSERT_TRUE(ArmRefusal(*program_));
    x_->Tap(XK_space);
    ASSERT_TRUE(WaitUntil([&] { return BoxShows(*x_, GetParam().program); })) << "the press did not fail";
    ASSERT_TRUE(DismissBox(*x_, GetParam().program));
    ASSERT_TRUE(WaitUntil([&] { return x_->HasFocus(form_); })) << "the form never got the focus back";
  }
};

TEST_P(FocusBack, SpacePressesAfterwards) {
  Launch({.depth = 24, .window_manager = GetParam().window_manager}, GetParam().program);
  if (!x_->HasWindowManager()) x_->SetFocus(form_);
  FocusForm();
  x_->Tap(XK_space);
  ASSERT_TRUE(WaitForRendition()) << "Space before the focus went";
  x_->ExposeArea(form_, kRenditionRect);
  ASSERT_TRUE(WaitForBackgroundAtRendition());

  (this->*GetParam().away_and_back)();
  if (HasFatalFailure()) return;
  x_->Tap(XK_space);
  EXPECT_TRUE(WaitForRendition()) << "Space once the form had the focus again";
}

INSTANTIATE_TEST_SUITE_P(
    Window, FocusBack,
    testing::Values(FocusCase{"OpenboxMinimised", true, GV_PROGRAM, &FocusBack::Minimised},
                    FocusCase{"OpenboxOtherWindow", true, GV_PROGRAM, &FocusBack::OtherWindow},
                    FocusCase{"OpenboxErrorBox", true, GV_NOMEM_PROGRAM, &FocusBack::ErrorBox},
                    FocusCase{"NoManagerOtherWindow", false, GV_PROGRAM, &FocusBack::OtherWindow},
                    FocusCase{"NoManagerErrorBox", false, GV_NOMEM_PROGRAM, &FocusBack::ErrorBox}),
    CaseName<FocusCase>);

}  // namespace
}  // namespace gvtest
