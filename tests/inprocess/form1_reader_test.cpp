// The program's window, Form1, on the display in memory: what a screen reader asks of the form and
// is told by it.
#include <gtest/gtest.h>

#include "tests/inprocess/form1_session.h"

namespace gv {
namespace {

// A press through the button's action, as a screen reader asks for it: nothing runs inside the
// request; the loop clicks the button as the mouse does, in order with the events queued before
// and after it, so a repaint queued after the action wipes its rendition and one before does not.
struct ActionCase {
  const char* name;
  bool repaintFirst;
};
void PrintTo(const ActionCase& c, std::ostream* out) { *out << c.name; }

class Form1ActionTest : public ::testing::TestWithParam<ActionCase> {};

TEST_P(Form1ActionTest, TheButtonsActionClicksItFromTheLoop) {
  Form1Session session;
  ws::Event repaint = Of(EventType::Paint);
  repaint.area = {0, 0, session.FormWindow().ClientWidth(), session.FormWindow().ClientHeight()};
  if (GetParam().repaintFirst) headless::Post(session.FormWindow(), repaint);
  ASSERT_TRUE(headless::RequestAction(ws::Role::PushButton, "-->>", 0));
  EXPECT_EQ(session.Clicks(), 0) << "the action ran inside the request";
  if (!GetParam().repaintFirst) headless::Post(session.FormWindow(), repaint);
  session.Drain();
  EXPECT_EQ(session.Clicks(), 1);
  EXPECT_EQ(session.Mismatches(session.Expected(GetParam().repaintFirst)), 0);
  EXPECT_FALSE(headless::RequestAction(ws::Role::PushButton, "-->>", 1)) << "the button has one action";
  EXPECT_FALSE(headless::RequestAction(ws::Role::Image, "", 0)) << "the photo has none";
}

INSTANTIATE_TEST_SUITE_P(Order, Form1ActionTest,
                         ::testing::Values(ActionCase{"AfterARepaint", true},
                                           ActionCase{"BeforeARepaint", false}),
                         ByName());
;

// What a screen reader is told as the window opens, loses the focus and gets it back: the frame
// shown, then activated before its button's focus is told; deactivated before the button's loss
// of it; each real change once. Changes of names and bounds, which the form makes as it loads, are left out.
TEST(Form1AccessibleEvents, TheFrameIsActivatedBeforeItsButtonIsFocused) {
  Form1Session session;
  using Change = ws::AccessibleChange;
  const auto told = [] {
    std::vector<std::string> out;
    for (const headless::AccessibleEvent& e : headless::TakeAccessibleEvents()) {
      if (e.change == Change::BoundsChanged || e.change == Change::NameChanged) continue;
      const char* change = e.change == Change::Shown         ? "shown"
                           : e.change == Change::Activated   ? "activated"
                           : e.change == Change::Deactivated ? "deactivated"
                                                             : "focus";
      out.push_back(std::string(change) + " " + e.name + ((e.states & ws::StateFocused) ? " focused" : "") +
                    ((e.states & ws::StateActive) ? " active" : ""));
    }
    return out;
  };
  EXPECT_EQ(told(),
            (std::vector<std::string>{"shown Form1", "activated Form1 active", "focus -->> focused"}));
  session.Post(ToForm(EventType::FocusLost));
  session.Drain();
  EXPECT_EQ(told(), (std::vector<std::string>{"deactivated Form1", "focus -->>"}));
  session.Post(ToForm(EventType::FocusGained));
  session.Drain();
  EXPECT_EQ(told(), (std::vector<std::string>{"activated Form1 active", "focus -->> focused"}));
  // The system may say it twice (the window activated, then given the focus): told once.
  session.Post(ToForm(EventType::FocusGained));
  session.Drain();
  EXPECT_EQ(told(), std::vector<std::string>{});
}

// A control's hint in the stored description is what a screen reader reads as its description;
// without one it has none.
TEST(StoredHints, AreTheControlsDescriptions) {
  headless::Configure({});
  TApplication app;
  app.Initialize();
  TForm form(nullptr);
  ReadComponent(R"(Hinted: THinted {
  Caption = 'Hinted'
  Hint = 'Shows a photograph'
  Image1: TImage {
    Width = 20
    Height = 20
    Hint = 'The photograph'
  }
  Button1: TButton {
    Left = 40
    Width = 75
    Height = 25
    Caption = '-->>'
  }
})",
                form, TPublishedMembers("THinted"));
  form.Show();
  const auto tree = headless::AccessibleTree();
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0].description, "Shows a photograph");
  const headless::AccessibleNode* image = ChildOf(tree[0], ws::Role::Image);
  const headless::AccessibleNode* button = ChildOf(tree[0], ws::Role::PushButton);
  ASSERT_TRUE(image && button);
  EXPECT_EQ(image->description, "The photograph");
  EXPECT_EQ(button->description, "");
}

}  // namespace
}  // namespace gv
