// The window under the window managers Debian packages, which frame a window each in their own
// way: whatever the manager, the user sees the frame at the stored place and size, the title
// and the icon, and the button presses and the window closes as anywhere else.
#include <X11/keysym.h>

#include "tests/window/program_test.h"

namespace gvtest {
namespace {

class UnderManager : public ProgramTest, public testing::WithParamInterface<Manager> {};

TEST_P(UnderManager, FrameAtStoredPlaceTitleIconPressAndClose) {
  StartServer({.depth = 24, .window_manager = true, .manager = GetParam()});
  program_ = x_->Launch(GV_PROGRAM, "grayview");
  form_ = x_->WaitForTopLevel("Form1");

  // A manager that tells its frame only once it has put it on gets the size mended then.
  EXPECT_TRUE(WaitUntil([&] { return x_->OuterRect(form_) == kFormRect; }))
      << "outer " << x_->OuterRect(form_) << ", client " << x_->ClientRect(form_);
  // A frame taller than the layout was made for leaves less than the photo's height inside:
  // its last rows are then hidden, as the stored outer size has it.
  const Rect client = x_->ClientRect(form_);
  const auto hidden = [&](int, int y) { return y >= client.height; };
  EXPECT_GE(client.width, kRenditionRect.x + kRenditionRect.width);
  EXPECT_TRUE(WaitForPixels(kPhotoRect, Photo(), hidden));

  EXPECT_EQ(x_->TextProperty(form_, "WM_NAME"), "Form1");
  EXPECT_EQ(x_->TextProperty(form_, "_NET_WM_NAME", "UTF8_STRING"), "Form1");
  const auto icon = x_->CardinalProperty(form_, "_NET_WM_ICON");
  ASSERT_EQ(icon.size(), 2u + 32 * 32);
  EXPECT_EQ(icon[0], 32);
  EXPECT_EQ(icon[1], 32);

  EXPECT_EQ(Button(), kButtonRect);
  const Picture background(kRenditionRect.width, kRenditionRect.height, kBtnFace);
  ASSERT_TRUE(WaitForPixels(kRenditionRect, background, hidden));
  ClickButton();
  EXPECT_TRUE(WaitForPixels(kRenditionRect, PhotoGray(), hidden));
  EXPECT_TRUE(WaitForPixels(kPhotoRect, Photo(), hidden));

  FocusForm();
  x_->Tap(XK_F4, {XK_Alt_L});
  EXPECT_EQ(program_->Wait(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Window, UnderManager,
                         testing::Values(Manager::Openbox, Manager::Fluxbox, Manager::Fvwm, Manager::Icewm,
                                         Manager::Jwm, Manager::WindowMaker, Manager::Metacity, Manager::Twm),
                         [](const testing::TestParamInfo<Manager>& p) { return ManagerName(p.param); });

}  // namespace
}  // namespace gvtest
