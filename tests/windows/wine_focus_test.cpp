// The keyboard focus under Wine: whenever the form gets it back (restored from minimised, another
// window had it, the user switched back with Alt+Tab, the error box dismissed), the button has it
// again, and Space presses.
#include <X11/keysym.h>

#include <set>

#include "tests/windows/wine_program.h"

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the table below by name

class FocusBack;

struct FocusCase {
  const char* name;
  Config setup;
  const char* program;
  void (FocusBack::*away_and_back)();
};

class FocusBack : public WineProgram, public testing::WithParamInterface<FocusCase> {
 public:
  void Minimised() {
    if (setup_.openbox)
      MinimiseAndRestoreByManager(*x_, *wine_);
    else
      MinimiseAndRestore(*x_, *wine_);
  }

  // Another program's window comes up over the form and takes the focus; once it is minimised,
  // a click on the form's title bar gives the focus back.
  void OtherWindow() {
    OtherComesUp();
    if (HasFatalFailure()) return;
    wine_->Show("Other", kMinimize, Display());
    ASSERT_TRUE(WaitUntil([&] { return wine_->WaitForWindow("Other", Display()).iconic; }, kWineTimeout))
        << "the other window was not minimised";
    ClickTitleBar();
  }

  // Another program's window comes up over the form and takes the focus; Alt+Tab, the window
  // manager's switch to the window that had the focus before, brings the form back.
  void AltTab() {
    OtherComesUp();
    if (HasFatalFailure()) return;
    // The manager switches when Alt comes up, once it holds the keyboard, which it shows by its
    // list of windows: released before, Alt would go to the other window instead.
    std::set<XWindow> shown;
    for (const auto& [w, r] : x_->Children(x_->Root()))
      if (x_->Viewable(w)) shown.insert(w);
    x_->KeyDown(XK_Alt_L);
    x_->Tap(XK_Tab);
    EXPECT_TRUE(WaitUntil(
        [&] {
          for (const auto& [w, r] : x_->Children(x_->Root()))
            if (x_->Viewable(w) && !shown.contains(w)) return true;
          return false;
        },
        kWineTimeout))
        << "openbox showed no list of windows";
    x_->KeyUp(XK_Alt_L);
  }

  // The other program's window, in the foreground over the form.
  void OtherComesUp() {
    other_ = wine_->Start({GV_WINPROBE, "demo", "Other"}, Display(), "other");
    ASSERT_TRUE(WaitUntil([&] { return wine_->WaitForWindow("Other", Display()).foreground; }, kWineTimeout))
        << "the other window never came to the foreground";
    Refresh();
    ASSERT_FALSE(form_.foreground) << "the form kept the foreground";
  }

  // The middle of the form's title bar: Wine's own frame on its desktop, openbox's frame else.
  void ClickTitleBar() {
    Refresh();
    if (setup_.openbox) {
      const auto form = x_->FindTopLevel("Form1");
      ASSERT_TRUE(form) << "no X window titled Form1";
      const Rect outer = x_->OuterRect(*form), client = x_->ClientRect(*form);
      x_->Click(x_->Root(), outer.x + outer.width / 2, (outer.y + client.y) / 2);
    } else {
      x_->Click(x_->Root(), screen_.x + form_.window.x + form_.window.width / 2,
                screen_.y + (form_.window.y + form_.origin.y) / 2);
    }
  }

  // The system gives the focus to the form itself, as Windows does when it restores an active
  // window from minimised (Wine activates it again instead, which hands the focus on anyway).
  void ToTheForm() { wine_->FocusWindow("Form1", Display()); }

  // A press whose pixel store is refused (the test build refuses the one after the test arms it)
  // shows the error box; Return dismisses it.
  void ErrorBox() {
    wine_->Refuse(form_.pid);
    x_->Tap(XK_space);
    const std::string caption = "grayview_nomem";
    ASSERT_TRUE(WaitUntil([&] { return wine_->WaitForWindow(caption, Display()).foreground; }, kWineTimeout))
        << "the box never came to the foreground";
    x_->Tap(XK_Return);
    ASSERT_TRUE(WaitUntil([&] { return !wine_->Window(caption, Display()); }, kWineTimeout))
        << "the box stayed";
  }

 protected:
  std::unique_ptr<Child> other_;
};

TEST_P(FocusBack, SpacePressesAfterwards) {
  Launch(GetParam().setup, {GetParam().program});
  WaitForForeground();
  EXPECT_EQ(wine_->Focus("Form1", Display()), "Button|-->>") << "the button has not the focus at the start";
  x_->Tap(XK_space);
  ASSERT_TRUE(WaitForRendition()) << "Space before the focus went";

  (this->*GetParam().away_and_back)();
  if (HasFatalFailure()) return;
  WaitForForeground();
  // Windows itself says the button has the focus again: under Wine a Space reaches the button
  // even when the form kept the focus for itself, so the press below cannot tell.
  EXPECT_TRUE(WaitUntil([&] { return wine_->Focus("Form1", Display()) == "Button|-->>"; }, kWineTimeout))
      << "the focus is on " << wine_->Focus("Form1", Display());
  // Windows paints only when no input is queued: the form is repainted, rendition gone, before
  // the next press, so that no repaint left over from the restore takes the press's away.
  wine_->Redraw("Form1", Display());
  ASSERT_TRUE(WaitForBackgroundAtRendition());
  x_->Tap(XK_space);
  EXPECT_TRUE(WaitForRendition()) << "Space once the form had the focus again";
}

INSTANTIATE_TEST_SUITE_P(
    Wine, FocusBack,
    testing::Values(FocusCase{"VirtualDesktopMinimised", kDesktop, GV_WIN_PROGRAM, &FocusBack::Minimised},
                    FocusCase{"OpenboxMinimised", kOpenbox, GV_WIN_PROGRAM, &FocusBack::Minimised},
                    FocusCase{"VirtualDesktopOtherWindow", kDesktop, GV_WIN_PROGRAM, &FocusBack::OtherWindow},
                    FocusCase{"OpenboxOtherWindow", kOpenbox, GV_WIN_PROGRAM, &FocusBack::OtherWindow},
                    // Wine's virtual desktop has no switch of its own.
                    FocusCase{"OpenboxAltTab", kOpenbox, GV_WIN_PROGRAM, &FocusBack::AltTab},
                    FocusCase{"VirtualDesktopToTheForm", kDesktop, GV_WIN_PROGRAM, &FocusBack::ToTheForm},
                    FocusCase{"VirtualDesktopErrorBox", kDesktop, GV_WIN_NOMEM_PROGRAM,
                              &FocusBack::ErrorBox}),
    CaseName<FocusCase>);

}  // namespace
}  // namespace gvtest
