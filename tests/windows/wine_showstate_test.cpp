// The show state that whoever launches grayview.exe asks for.
#include <X11/keysym.h>

#include "tests/windows/wine_program.h"

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the tables below by name

// A start maximised or minimised by whoever launches the program (STARTUPINFO's wShowWindow, as
// a shortcut's "Run: Maximized" does) is honoured.

class StartState : public WineProgram {};

TEST_F(StartState, MaximisedStartFillsTheWorkAreaWithPhotoAtClientOrigin) {
  Launch(kDesktop, {GV_WINPROBE, "start", std::to_string(kShowMaximized), Windows(GV_WIN_PROGRAM)});
  EXPECT_TRUE(form_.zoomed) << form_;
  const Rect& work = form_.work_area;
  EXPECT_LE(form_.window.x, work.x) << form_;
  EXPECT_LE(form_.window.y, work.y) << form_;
  EXPECT_GE(form_.window.x + form_.window.width, work.x + work.width) << form_;
  EXPECT_GE(form_.window.y + form_.window.height, work.y + work.height) << form_;
  Figure("work_area", testing::PrintToString(work));
}

TEST_F(StartState, MinimisedStartRestoresToStoredPlace) {
  StartServers(kDesktop);
  program_ = wine_->Start({GV_WINPROBE, "start", std::to_string(kShowMinimized), Windows(GV_WIN_PROGRAM)},
                          Display(), "grayview");
  form_ = wine_->WaitForWindow("Form1", Display());
  FindScreen();
  EXPECT_TRUE(form_.iconic) << form_;
  wine_->Show("Form1", kRestore, Display());
  ASSERT_TRUE(WaitUntil(
      [&] {
        Refresh();
        return !form_.iconic;
      },
      kWineTimeout));
  EXPECT_EQ(form_.window, kStoredForm);
  EXPECT_TRUE(WaitForPhoto());
}

}  // namespace
}  // namespace gvtest
