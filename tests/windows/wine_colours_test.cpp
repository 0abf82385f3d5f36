// The system's colours under Wine: the form paints the button face the system has, and follows
// the user's change of it.
#include "tests/windows/wine_program.h"

namespace gvtest {
namespace {

class SystemColours : public WineProgram {};

// The button face changed while the program runs (SetSysColors, as the colour settings do): the
// whole form repaints in the new colour, where a press had drawn too, with the photo as it was;
// the next press paints the same rendition as before.
TEST_F(SystemColours, FormRepaintsInTheNewButtonFace) {
  Launch(kDesktop);
  const Rgb before = Face();
  Figure("btnface_before", testing::PrintToString(before));
  ASSERT_TRUE(WaitForBackgroundAround());
  ClickButton();
  ASSERT_TRUE(WaitForRendition());

  // Neither gray (the rendition's colours) nor any scheme's default face.
  constexpr Rgb kNewFace{70, 130, 180};
  ASSERT_NE(before, kNewFace);
  wine_->SetButtonFace("Form1", kNewFace, Display());
  Refresh();
  ASSERT_EQ(Face(), kNewFace) << "the system did not take the new face";
  Figure("btnface_after", testing::PrintToString(Face()));
  // The rendition went with the repaint, as with any.
  EXPECT_TRUE(WaitForBackgroundAround());
  EXPECT_TRUE(WaitForPhoto());

  ClickButton();
  EXPECT_TRUE(WaitForRendition());
  EXPECT_TRUE(WaitForPhoto());
}

}  // namespace
}  // namespace gvtest
