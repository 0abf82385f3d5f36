// The program's window, Form1, on the display in memory: closing the main form, and Run.
#include <gtest/gtest.h>

#include "tests/inprocess/form1_session.h"

namespace gv {
namespace {

struct CloseCase {
  const char* name;
  Step step;
  bool closes;
};
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class Form1CloseTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(Form1CloseTest, ClosingTheMainFormEndsTheApplication) {
  Form1Session session;
  session.Post(GetParam().step);
  session.Drain();
  EXPECT_EQ(session.App().Terminated(), GetParam().closes);
}

INSTANTIATE_TEST_SUITE_P(Means, Form1CloseTest,
                         ::testing::Values(CloseCase{"CloseBox", ToForm(EventType::CloseRequest), true},
                                           CloseCase{"AltF4", KeyDown(Key::F4, ws::AltDown), true},
                                           CloseCase{"F4Alone", KeyDown(Key::F4), false},
                                           CloseCase{"Escape", KeyDown(Key::Escape), false}),
                         ByName());
;

// Run shows the main form, with the focus, and returns once it is closed.
TEST(Form1Run, ShowsTheFormAndEndsWhenItCloses) {
  Form1Session session({}, false);
  EXPECT_EQ(headless::ApplicationName(), session.Title());
  EXPECT_FALSE(headless::Viewable(session.FormWindow()));
  bool shown = false;
  int idle_calls = 0;
  headless::SetIdle([&] {
    if (++idle_calls > 1) return;
    shown = headless::Viewable(session.FormWindow()) && headless::Focus() == &session.FormWindow();
    session.Post(ToForm(EventType::CloseRequest));
  });
  session.App().Run();
  EXPECT_TRUE(shown);
  EXPECT_EQ(idle_calls, 1);
  EXPECT_EQ(headless::Current(), nullptr) << "the display outlived the application's run";
}

}  // namespace
}  // namespace gv
