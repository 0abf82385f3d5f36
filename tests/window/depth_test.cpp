// The same window on screens of 24, 16 and 8 bits (8 = PseudoColor through a colormap).
#include "tests/window/program_test.h"

namespace gvtest {
namespace {

class Depth : public ProgramTest, public testing::WithParamInterface<int> {};

TEST_P(Depth, ShowsPhotoAndPaintsRendition) {
  Launch({.depth = GetParam()});  // waits for the photo within the depth's tolerance
  ASSERT_TRUE(WaitForBackgroundAtRendition());
  ClickButton();
  EXPECT_TRUE(WaitForRendition());
  EXPECT_TRUE(WaitForPhoto());
}

// The icon a manager reads from WM_HINTS is the one _NET_WM_ICON gives, pixel for pixel where it
// shows (on the screen's grid), and its mask shows it where the icon's alpha does. On a
// colormap its colours are the colour cube's, which the grid does not say.
TEST_P(Depth, HintsGiveTheIconOfNetWmIcon) {
  Launch({.depth = GetParam()});
  const auto words = x_->CardinalProperty(form_, "_NET_WM_ICON");
  ASSERT_EQ(words.size(), 2u + 32 * 32);
  const auto icon = x_->HintsIcon(form_);
  ASSERT_TRUE(icon.has_value()) << "no icon pixmap and mask in WM_HINTS";
  ASSERT_EQ(icon->pixels.Width(), 32);
  ASSERT_EQ(icon->pixels.Height(), 32);
  int wrong = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const auto argb = static_cast<unsigned long>(
          words[2 + static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)]);
      const bool shows = (argb >> 31) != 0;
      const Rgb rgb{static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                    static_cast<std::uint8_t>(argb)};
      if (icon->shown[static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)] != shows)
        ++wrong;
      else if (shows && GetParam() > 8 && icon->pixels.At(x, y) != x_->OnScreenGrid(rgb))
        ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Window, Depth, testing::Values(24, 16, 8), [](const testing::TestParamInfo<int>& p) {
  return std::to_string(p.param) + "bit";
});

}  // namespace
}  // namespace gvtest
