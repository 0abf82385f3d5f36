// Pressing the button under Wine: every way of pressing paints the rendition, input that is not a
// press paints nothing, and a repaint takes the rendition away until the next press.
#include <X11/keysym.h>

#include "tests/windows/wine_program.h"

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the tables below by name

// Each way of pressing paints the rendition at (340, 0); the photo stays.

struct Way {
  const char* name;
  std::function<void(const WineProgram&, const XServer&)> press;
};

class Press : public WineProgram, public testing::WithParamInterface<UnderSetup<Way>> {
 public:
  void Do() const { GetParam().way.press(*this, *x_); }
};

TEST_P(Press, PaintsRenditionAndLeavesPhoto) {
  Launch(GetParam().setup);
  WaitForForeground();
  ASSERT_TRUE(StaysBackgroundAtRendition(0ms));
  const auto start = std::chrono::steady_clock::now();
  Do();
  EXPECT_TRUE(WaitForRendition());
  Figure("press_to_rendition_ms", std::to_string(MillisSince(start)));
  EXPECT_TRUE(WaitForPhoto());
  Refresh();
  EXPECT_EQ(Button().rect, kStoredButton);
}

const Way kClick{"Click", [](const WineProgram& t, const XServer&) { t.ClickButton(); }};
const Way kSpace{"Space", [](const WineProgram&, const XServer& x) { x.Tap(XK_space); }};
const Way kReturn{"Return", [](const WineProgram&, const XServer& x) { x.Tap(XK_Return); }};
const Way kKeypadEnter{"KeypadEnter", [](const WineProgram&, const XServer& x) { x.Tap(XK_KP_Enter); }};

INSTANTIATE_TEST_SUITE_P(Wine, Press,
                         testing::ValuesIn(UnderEachSetup({kClick, kSpace, kReturn, kKeypadEnter})),
                         SetupCaseName{});

// ---------------------------------------------------------------------------------------------
// Input that is not a press paints nothing; a plain Return afterwards shows the window was
// listening.

struct NotAPressCase {
  const char* name;
  std::function<void(const WineProgram&, const XServer&, const Rect& button)> input;
};

class NotAPress : public WineProgram, public testing::WithParamInterface<NotAPressCase> {};

TEST_P(NotAPress, PaintsNothing) {
  Launch(kDesktop);
  WaitForForeground();
  GetParam().input(*this, *x_, Button().rect);
  EXPECT_TRUE(StaysBackgroundAtRendition());
  WaitForForeground();
  x_->Tap(XK_Return);
  EXPECT_TRUE(WaitForRendition());
}

void DragOff(const WineProgram& t, const XServer& x, const Rect& b) {
  const Point on = t.OnScreen(b.x + b.width / 2, b.y + b.height / 2);
  x.MoveTo(x.Root(), on.x, on.y);
  x.ButtonDown();
  x.MoveTo(x.Root(), on.x, on.y + b.height + 40);
  x.ButtonUp();
}

INSTANTIATE_TEST_SUITE_P(
    Wine, NotAPress,
    testing::Values(NotAPressCase{"ShiftReturn", [](const WineProgram&, const XServer& x,
                                                    const Rect&) { x.Tap(XK_Return, {XK_Shift_L}); }},
                    NotAPressCase{"CtrlReturn", [](const WineProgram&, const XServer& x,
                                                   const Rect&) { x.Tap(XK_Return, {XK_Control_L}); }},
                    NotAPressCase{"AltReturn", [](const WineProgram&, const XServer& x,
                                                  const Rect&) { x.Tap(XK_Return, {XK_Alt_L}); }},
                    NotAPressCase{"ReleasedOffTheButton", DragOff}),
    CaseName<NotAPressCase>);

// ---------------------------------------------------------------------------------------------
// A repaint shows the background where the rendition was, until the next press.

struct RepaintCase {
  const char* name;
  Config setup;
  std::function<void(const XServer&, const WinePrefix&)> cause;
};

class Repaint : public WineProgram, public testing::WithParamInterface<RepaintCase> {};

TEST_P(Repaint, ShowsBackgroundUntilNextPress) {
  Launch(GetParam().setup);
  ClickButton();
  ASSERT_TRUE(WaitForRendition());
  GetParam().cause(*x_, *wine_);
  if (HasFatalFailure()) return;
  Refresh();
  EXPECT_TRUE(WaitForBackgroundAtRendition());
  EXPECT_TRUE(WaitForPhoto());
  ClickButton();
  EXPECT_TRUE(WaitForRendition());
}

// Told to erase and repaint all of itself, with no change of state.
void Redraw(const XServer& x, const WinePrefix& wine) { wine.Redraw("Form1", x.DisplayName()); }

// Wine keeps each top-level window's pixels and puts them back itself when another window over it
// goes away, as a compositing desktop does: that is no repaint of the program's.
INSTANTIATE_TEST_SUITE_P(Wine, Repaint,
                         testing::Values(RepaintCase{"VirtualDesktopMinimised", kDesktop, MinimiseAndRestore},
                                         RepaintCase{"OpenboxMinimised", kOpenbox,
                                                     MinimiseAndRestoreByManager},
                                         RepaintCase{"VirtualDesktopRedrawn", kDesktop, Redraw}),
                         CaseName<RepaintCase>);

}  // namespace
}  // namespace gvtest
