// The window as it first appears: names, place and size, the photo, the button, the background.
#include <cmath>

#include "tests/window/program_test.h"

namespace gvtest {
namespace {

class StartUp : public ProgramTest {
 protected:
  // What holds with or without a window manager.
  void ExpectWindowContents() {
    EXPECT_EQ(x_->TextProperty(form_, "WM_NAME"), "Form1");
    EXPECT_EQ(x_->TextProperty(form_, "_NET_WM_NAME", "UTF8_STRING"), "Form1");
    EXPECT_EQ(x_->TextProperty(form_, "WM_CLASS"), std::string("grayview\0Grayview\0", 18));
    const Rect client = x_->ClientRect(form_);
    ASSERT_GE(client.width, kRenditionRect.x + kRenditionRect.width);
    ASSERT_GE(client.height, kRenditionRect.height);

    EXPECT_EQ(Button(), kButtonRect);
    // Outside the photo and the button the client area is background: nothing is drawn right
    // of the button before a press.
    const Picture background(client.width, client.height, kBtnFace);
    EXPECT_TRUE(WaitForPixels({0, 0, client.width, client.height}, background, {}, [](int x, int y) {
      return kPhotoRect.Contains(x, y) || kButtonRect.Contains(x, y);
    }));
  }
};

TEST_F(StartUp, WithoutWindowManagerClientAreaIsAtStoredPlace) {
  Launch({.depth = 24});
  EXPECT_EQ(x_->ClientRect(form_), kFormRect);
  ExpectWindowContents();
}

TEST_F(StartUp, UnderWindowManagerFrameIsAtStoredPlace) {
  Launch({.depth = 24, .window_manager = true});
  EXPECT_EQ(x_->OuterRect(form_), kFormRect);
  const auto extents = x_->CardinalProperty(form_, "_NET_FRAME_EXTENTS");  // left right top bottom
  ASSERT_EQ(extents.size(), 4u);
  const Rect client = x_->ClientRect(form_);
  EXPECT_EQ(client,
            (Rect{kFormRect.x + static_cast<int>(extents[0]), kFormRect.y + static_cast<int>(extents[2]),
                  kFormRect.width - static_cast<int>(extents[0] + extents[1]),
                  kFormRect.height - static_cast<int>(extents[2] + extents[3])}));
  ExpectWindowContents();
}

// At 192 dpi the window's font measures about twice as high, so the controls grow with it;
// the photo keeps its natural size and the rendition its fixed place.
TEST_F(StartUp, HighDpiScalesControlsButNotPhotoOrRendition) {
  Launch({.depth = 24, .dpi = 192});
  const Rect b = Button();
  const double scale = b.x / 248.0;
  EXPECT_GT(scale, 1.8);
  EXPECT_LT(scale, 2.2);
  EXPECT_NEAR(b.y / 136.0, scale, 0.03);
  EXPECT_NEAR(b.width / 75.0, scale, 0.05);
  EXPECT_NEAR(b.height / 25.0, scale, 0.1);

  ClickButton();
  // The scaled button overlaps the rendition's place and, being a window of its own, stays on top.
  const auto under_button = [&](int x, int y) {
    return b.Contains(kRenditionRect.x + x, kRenditionRect.y + y);
  };
  EXPECT_TRUE(WaitForPixels(kRenditionRect, PhotoGray(), {}, under_button));
  EXPECT_TRUE(WaitForPhoto());
}

}  // namespace
}  // namespace gvtest
