// The program's window, Form1, on the display in memory: repainting after a press.
#include <gtest/gtest.h>

#include "tests/inprocess/form1_session.h"

namespace gv {
namespace {

struct RepaintCase {
  const char* name;
  TRect area;
  bool renditionStays;  // whether the area misses the rendition, whose node then stays
};
void PrintTo(const RepaintCase& c, std::ostream* out) { *out << c.name; }

class Form1RepaintTest : public ::testing::TestWithParam<RepaintCase> {};

// The pictures among the frame's children, as a screen reader finds them.
std::vector<headless::AccessibleNode> ImagesOfForm1() {
  std::vector<headless::AccessibleNode> images;
  const auto tree = headless::AccessibleTree();
  for (const headless::AccessibleNode& child : tree.at(0).children)
    if (child.role == ws::Role::Image) images.push_back(child);
  return images;
}

// Nothing of a press is kept: a repaint brings back the background where it was asked for, and
// leaves the rest as it was. A screen reader finds the rendition as a second image where it is
// painted, from the press until a repaint takes any of it away.
TEST_P(Form1RepaintTest, ARepaintAfterAPressShowsTheBackgroundAgain) {
  Form1Session session;
  const ClientImage unpressed = session.Expected(false);
  const ClientImage pressed = session.Expected(true);
  ASSERT_EQ(ImagesOfForm1().size(), 1u);
  session.Click();
  ASSERT_EQ(session.Mismatches(pressed), 0);
  const TRect client = ClientOnScreen(session.FormWindow(), session.Options());
  const auto images = ImagesOfForm1();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[1].name, "");
  EXPECT_EQ(Edges(images[1].extents), Edges(Moved({340, 0, 580, 320}, client.Left, client.Top)));
  EXPECT_EQ(images[1].states, kOnScreen | ws::StateEnabled);
  EXPECT_TRUE(images[1].actions.empty());
  const TRect area = GetParam().area;
  ws::Event paint = Of(EventType::Paint);
  paint.area = area;
  headless::Post(session.FormWindow(), paint);
  session.Drain();
  EXPECT_EQ(session.Mismatches([&](int x, int y) {
    const bool repainted = x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom;
    return (repainted ? unpressed : pressed).Pixel(x, y);
  }),
            0);
  EXPECT_EQ(ImagesOfForm1().size(), GetParam().renditionStays ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Areas, Form1RepaintTest,
                         ::testing::Values(RepaintCase{"WholeClientArea", {0, 0, 610, 321}, false},
                                           RepaintCase{"InsideTheRendition", {400, 100, 500, 200}, false},
                                           RepaintCase{
                                               "AcrossPhotoButtonAndRendition", {200, 50, 420, 180}, false},
                                           RepaintCase{"OneCornerPixel", {579, 319, 580, 320}, false},
                                           RepaintCase{"PhotoAndButtonOnly", {0, 0, 340, 321}, true},
                                           RepaintCase{"RightOfTheRendition", {580, 0, 610, 321}, true}),
                         ByName());

// Taken off the screen (minimised), the window keeps nothing drawn on it: the rendition's node
// goes then, before the repaint that brings the window back, and that repaint takes nothing more.
TEST(Form1DrawnPictures, GoWhenTheWindowIsTakenOffTheScreen) {
  Form1Session session;
  session.Click();
  ASSERT_EQ(ImagesOfForm1().size(), 2u);
  headless::Post(session.FormWindow(), Of(EventType::Hidden));
  session.Drain();
  EXPECT_EQ(ImagesOfForm1().size(), 1u);
  ws::Event paint = Of(EventType::Paint);
  paint.area = {0, 0, 610, 321};
  headless::Post(session.FormWindow(), paint);
  session.Drain();
  EXPECT_EQ(session.Mismatches(session.Expected(false)), 0);
  EXPECT_EQ(ImagesOfForm1().size(), 1u);
}

// What is drawn on the form's canvas and what becomes of its node: drawn again exactly there, the
// same node, told once; drawn over a control, part of the control; any of it filled, gone.
TEST(Form1DrawnPictures, APictureIsAnImageUntilAnyOfItIsPaintedOver) {
  Form1Session session;
  const auto added = [] {
    int count = 0;
    for (const headless::AccessibleEvent& e : headless::TakeAccessibleEvents())
      count += e.change == ws::AccessibleChange::ChildAdded && e.role == ws::Role::Image;
    return count;
  };
  added();
  session.Click();
  session.Click();
  EXPECT_EQ(ImagesOfForm1().size(), 2u);
  EXPECT_EQ(added(), 1) << "a second press where the first painted is the same picture";

  TBitmap small;
  small.SetSize(10, 10);
  Form1->Canvas().Draw(100, 100, &small);  // on the photo
  EXPECT_EQ(ImagesOfForm1().size(), 2u);
  EXPECT_EQ(added(), 0);
  Form1->Canvas().Draw(590, 0, &small);  // beside the rendition
  EXPECT_EQ(ImagesOfForm1().size(), 3u);
  TBitmap larger;
  larger.SetSize(20, 20);
  Form1->Canvas().Draw(575, 5, &larger);  // over the edge of each
  EXPECT_EQ(ImagesOfForm1().size(), 2u) << "the two it covered are gone, and it is one";
  Form1->Canvas().FillRect({0, 0, 600, 340}, clBtnFace);
  EXPECT_EQ(ImagesOfForm1().size(), 1u) << "only the photo's control";
};

}  // namespace
}  // namespace gv
