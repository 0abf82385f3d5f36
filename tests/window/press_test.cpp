// Pressing the button: each way of pressing paints the gray rendition, the ways that are not a
// press paint nothing, and a repaint takes the rendition away again until the next press.
#include <X11/keysym.h>

#include "tests/window/program_test.h"

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the tables below by name

// Under openbox: it gives the new window the keyboard focus, as a desktop does.
class Press : public ProgramTest {
 protected:
  void SetUp() override { Launch({.depth = 24, .window_manager = true}); }
};

struct Way {
  const char* name;
  std::function<void(const Press&, const XServer&)> press;
};

class PressWays : public Press, public testing::WithParamInterface<Way> {
 public:
  void Do() const { GetParam().press(*this, *x_); }
};

TEST_P(PressWays, PaintsRenditionRightOfButtonAndLeavesPhoto) {
  FocusForm();
  ASSERT_TRUE(StaysBackgroundAtRendition(0ms));
  Do();
  EXPECT_TRUE(WaitForRendition());
  EXPECT_TRUE(WaitForPhoto());
  EXPECT_EQ(Button(), kButtonRect);
}

INSTANTIATE_TEST_SUITE_P(
    Window, PressWays,
    testing::Values(Way{"Click", [](const Press& fixture, const XServer&) { fixture.ClickButton(); }},
                    Way{"Space", [](const Press&, const XServer& x) { x.Tap(XK_space); }},
                    Way{"Return", [](const Press&, const XServer& x) { x.Tap(XK_Return); }},
                    Way{"KeypadEnter", [](const Press&, const XServer& x) { x.Tap(XK_KP_Enter); }}),
    CaseName<Way>);

struct Modifier {
  const char* name;
  XKeySym key;
};

class ModifiedEnter : public Press, public testing::WithParamInterface<Modifier> {};

TEST_P(ModifiedEnter, PaintsNothing) {
  FocusForm();
  x_->Tap(XK_Return, {GetParam().key});
  EXPECT_TRUE(StaysBackgroundAtRendition());
  // The keys do reach the window: a plain Enter afterwards presses.
  x_->Tap(XK_Return);
  EXPECT_TRUE(WaitForRendition());
}

INSTANTIATE_TEST_SUITE_P(Window, ModifiedEnter,
                         testing::Values(Modifier{"Shift", XK_Shift_L}, Modifier{"Ctrl", XK_Control_L},
                                         Modifier{"Alt", XK_Alt_L}),
                         CaseName<Modifier>);

TEST_F(Press, ReleasedOffTheButtonPaintsNothing) {
  const Rect b = Button();
  x_->MoveTo(form_, b.x + b.width / 2, b.y + b.height / 2);
  x_->ButtonDown();
  x_->MoveTo(form_, b.x + b.width / 2, b.y + b.height + 40);
  x_->ButtonUp();
  EXPECT_TRUE(StaysBackgroundAtRendition());
  ClickButton();
  EXPECT_TRUE(WaitForRendition());
}

// Ways of making the window repaint the rendition's place; each must show the background there
// again, leave photo and button where they were, and a second press must paint it all again.
struct Repaint {
  const char* name;
  std::function<void(const XServer&, XWindow form)> cause;
};

class Repaints : public Press, public testing::WithParamInterface<Repaint> {};

TEST_P(Repaints, ShowBackgroundUntilNextPress) {
  ClickButton();
  ASSERT_TRUE(WaitForRendition());
  GetParam().cause(*x_, form_);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(WaitForBackgroundAtRendition());
  EXPECT_TRUE(WaitForPhoto());
  EXPECT_EQ(Button(), kButtonRect);
  ClickButton();
  EXPECT_TRUE(WaitForRendition());
  EXPECT_TRUE(WaitForPhoto());
}

void CoverAndUncover(const XServer& x, XWindow form) { x.CoverAndUncover(form); }

void Resize(const XServer& x, XWindow form) {
  ASSERT_TRUE(x.Resize(form, 760, 480)) << "the window manager did not resize the form";
}

INSTANTIATE_TEST_SUITE_P(Window, Repaints,
                         testing::Values(Repaint{"CoveredAndUncovered", CoverAndUncover},
                                         Repaint{"Resized", Resize},
                                         Repaint{"MinimisedAndRestored", MinimiseAndRestore}),
                         CaseName<Repaint>);

}  // namespace
}  // namespace gvtest
