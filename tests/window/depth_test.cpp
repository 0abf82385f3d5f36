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

INSTANTIATE_TEST_SUITE_P(Window, Depth, testing::Values(24, 16, 8), [](const testing::TestParamInfo<int>& p) {
  return std::to_string(p.param) + "bit";
});

}  // namespace
}  // namespace gvtest
