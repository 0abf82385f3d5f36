// The program's window, Form1, on the display in memory: the layout at other text heights and on a
// change of pixels per inch.
#include <gtest/gtest.h>

#include "tests/inprocess/form1_session.h"

namespace gv {
namespace {

class Form1ScaleTest : public ::testing::TestWithParam<int> {};

// The stored layout is for text 13 pixels high: where the screen's text measures more, the
// button and the client area grow with it, and the photo keeps its size. Where it measures less
// the stored layout holds, so that the button stays off the photo and the rendition's place
// inside the window.
TEST_P(Form1ScaleTest, TheLayoutGrowsWithTheTextNeverShrinksAndThePhotoKeepsItsSize) {
  headless::Options options;
  options.ppi = GetParam();
  Form1Session session(options);
  const int h = Form1->Font().TextHeight("0");
  if (options.ppi == 96)
    EXPECT_EQ(h, 13);
  else if (options.ppi < 96)
    EXPECT_LT(h, 13);
  else
    EXPECT_GT(h, 13);
  const int layout = std::max(h, 13);

  const TRect button = headless::OuterRect(session.ButtonWindow());
  EXPECT_EQ(button.Left, MulDiv(248, layout, 13));
  EXPECT_EQ(button.Top, MulDiv(136, layout, 13));
  EXPECT_EQ(session.ButtonWindow().ClientWidth(), MulDiv(75, layout, 13));
  EXPECT_EQ(session.ButtonWindow().ClientHeight(), MulDiv(25, layout, 13));
  const ws::FrameExtents frame = options.frame;
  EXPECT_EQ(session.FormWindow().ClientWidth(), (618 - frame.left - frame.right) * layout / 13);
  EXPECT_EQ(session.FormWindow().ClientHeight(), (348 - frame.top - frame.bottom) * layout / 13);
  EXPECT_LE(button.Right, session.FormWindow().ClientWidth());
  EXPECT_LE(button.Bottom, session.FormWindow().ClientHeight());
  EXPECT_EQ(Form1->Image1->Width(), 240);
  EXPECT_EQ(Form1->Image1->Height(), 320);
  EXPECT_EQ(session.Mismatches(session.Expected(false)), 0);
  ExpectForm1Tree(session);

  // The whole face takes clicks: its bottom-right corner too.
  const ClientImage pressed = session.Expected(true);
  session.Post(Press(button.Width() - 1, button.Height() - 1));
  session.Post(Release(button.Width() - 1, button.Height() - 1));
  session.Drain();
  EXPECT_EQ(session.Clicks(), 1);
  EXPECT_EQ(session.Mismatches(pressed), 0);
}

INSTANTIATE_TEST_SUITE_P(PixelsPerInch, Form1ScaleTest, ::testing::Values(72, 96, 120, 144),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return std::to_string(row.param) + "dpi";
                         });

// Moved to a monitor of other pixels per inch, the form lays itself out as it would have started
// there: the font made for the new pixels per inch, the layout scaled by its measured height from
// the stored one (and never shrunk), the frame's corner where the system suggests but the size
// the layout gives; the photo keeps its size and a press paints at the rendition's fixed place.
// And back: the stored layout again, exactly. The accessible tree follows each change.
TEST(Form1DpiChangeTest, TheFormRescalesFromItsStoredLayoutEachWay) {
  Form1Session session;
  struct Change {
    int dpi;
    TRect suggested;  // what the system suggests: the old outer size by the ratio of the dpis
  };
  const ws::FrameExtents frame = headless::Options{}.frame;
  for (const Change& change :
       {Change{144, {100, 50, 100 + 927, 50 + 522}}, Change{72, {10, 20, 10 + 464, 20 + 261}},
        Change{96, {301, 225, 301 + 618, 225 + 348}}}) {
    SCOPED_TRACE(change.dpi);
    ws::Event event;
    event.type = EventType::DpiChange;
    event.dpi = change.dpi;
    event.area = change.suggested;
    headless::Post(session.FormWindow(), event);
    session.Drain();

    EXPECT_EQ(Form1->Font().Height(), MulDiv(-11, change.dpi, 96));
    const int h = Form1->Font().TextHeight("0");
    const int layout = std::max(h, 13);
    const TRect button = headless::OuterRect(session.ButtonWindow());
    EXPECT_EQ(Edges(button), Edges(TRect{MulDiv(248, layout, 13), MulDiv(136, layout, 13),
                                         MulDiv(248, layout, 13) + MulDiv(75, layout, 13),
                                         MulDiv(136, layout, 13) + MulDiv(25, layout, 13)}));
    EXPECT_EQ(session.ButtonWindow().ClientWidth(), button.Width());
    const int width = (618 - frame.left - frame.right) * layout / 13;
    const int height = (348 - frame.top - frame.bottom) * layout / 13;
    EXPECT_EQ(session.FormWindow().ClientWidth(), width);
    EXPECT_EQ(session.FormWindow().ClientHeight(), height);
    const TRect outer = headless::OuterRect(session.FormWindow());
    EXPECT_EQ(Edges(outer), Edges(TRect{change.suggested.Left, change.suggested.Top,
                                        change.suggested.Left + frame.left + width + frame.right,
                                        change.suggested.Top + frame.top + height + frame.bottom}));
    EXPECT_EQ(Edges(Form1->Image1->BoundsRect()), Edges(TRect{0, 0, 240, 320}));
    EXPECT_EQ(session.Mismatches(session.Expected(false)), 0);
    ExpectForm1Tree(session);
    const int clicks = session.Clicks();
    session.Click();
    EXPECT_EQ(session.Clicks(), clicks + 1);
    EXPECT_EQ(session.Mismatches(session.Expected(true)), 0);
  }
}

}  // namespace
}  // namespace gv
