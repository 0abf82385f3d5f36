// The system's colours and visual style under Wine: the form paints the button face the system
// has and follows the user's change of it, and its button is drawn by the user's theme.
#include "tests/windows/wine_program.h"

namespace gvtest {
namespace {

class SystemColours : public WineProgram {};

// Told that the system's colours changed, and nothing else (no colour changed, so the system
// repaints nothing itself): the form paints itself again, the press's rendition gives way to the
// background, and its button is drawn again. The button is spoiled first, from inside the
// program, so that only its drawing after the message can show it.
TEST_F(SystemColours, ChangeAloneRepaintsTheFormAndItsButton) {
  Launch(kDesktop);
  ASSERT_TRUE(WaitForBackgroundAround());
  ClickButton();
  ASSERT_TRUE(WaitForRendition());

  // A colour the button never has.
  constexpr Rgb kSpoilt{255, 0, 255};
  const Rect b = Button().rect;
  wine_->SpoilButton("Form1", kSpoilt, Display());
  ASSERT_TRUE(WaitForPixels(b, Picture(b.width, b.height, kSpoilt))) << "the button was not drawn over";
  ASSERT_TRUE(WaitForRendition()) << "drawing over the button repainted the form";

  wine_->SysColorChange("Form1", Display());
  EXPECT_TRUE(WaitForBackgroundAtRendition());
  testing::AssertionResult drawn = testing::AssertionFailure();
  WaitUntil(
      [&] {
        const Picture shown = GrabClient(b);
        int spoilt = 0;
        for (int y = 0; y < shown.Height(); ++y)
          for (int x = 0; x < shown.Width(); ++x) spoilt += shown.At(x, y) == kSpoilt;
        drawn = spoilt == 0 ? testing::AssertionSuccess()
                            : testing::AssertionFailure() << spoilt << " pixels of the button still spoilt";
        return static_cast<bool>(drawn);
      },
      20000ms);
  EXPECT_TRUE(drawn) << "the button was not drawn again";
  EXPECT_TRUE(WaitForPhoto());
}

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

class VisualStyle : public WineProgram {};

// The button is the system's of Common Controls 6, which the manifest asks for: the user's theme
// draws it (Wine's default, Light, which the tests' prefixes have), with a face of its own rather
// than the system's button face an unthemed button is filled with.
TEST_F(VisualStyle, ButtonIsDrawnByTheTheme) {
  Launch(kDesktop);
  EXPECT_TRUE(wine_->ButtonThemed("Form1", Display())) << "the button has no theme";
  const Rect b = Button().rect;
  // Left of the centred caption, inside the border.
  const Rect face{b.x + 6, b.y + 6, 8, b.height - 12};
  const Picture shown = GrabClient(face);
  Figure("button_face", testing::PrintToString(shown.At(0, 0)));
  int unthemed = 0;
  for (int y = 0; y < shown.Height(); ++y)
    for (int x = 0; x < shown.Width(); ++x) unthemed += shown.At(x, y) == Face();
  EXPECT_EQ(unthemed, 0) << "the button's face is the system's button face "
                         << testing::PrintToString(Face());
}

}  // namespace
}  // namespace gvtest
