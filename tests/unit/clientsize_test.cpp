// The client size every backend gives a top-level window, from its outer size, the frame and the
// layout's scale.
#include <gtest/gtest.h>

#include "platform/windowsystem/clientsize.h"

namespace gv {
namespace {

TEST(ClientSizeTest, IsTheOuterSizeLessTheFrameScaledNeverEmptyNorBeyondAWindow) {
  struct Case {
    const char* what;
    TRect outer;
    // The first two numbers come off the width, the last two off the height: {1, 2, 3, 4} turns 20
    // x 30 into 17 x 23.
    ws::FrameExtents frame;
    // The frame comes off before scaling: (618 - 4 - 4) * 18 / 13 gives 844, while scaling first
    // would give 855 - 8 = 847.
    int scaleM, scaleD;
    ws::ClientSize client;
  };
  // Each expected side lies in 1 to 32767. The product 60000 * 40000 and the sums with extreme
  // frames exceed a 32-bit int, so the intermediate arithmetic needs a wider type.
  const Case cases[] = {
      {"no frame, no scale", {0, 0, 618, 348}, {}, 1, 1, {618, 348}},
      {"the place does not count", {300, 200, 918, 548}, {}, 1, 1, {618, 348}},
      {"a frame", {0, 0, 618, 348}, {4, 4, 23, 4}, 1, 1, {610, 321}},
      {"each side its own", {0, 0, 20, 30}, {1, 2, 3, 4}, 1, 1, {17, 23}},
      {"grown after the frame is off", {0, 0, 618, 348}, {4, 4, 23, 4}, 18, 13, {844, 444}},
      {"rounded down", {0, 0, 7, 7}, {}, 2, 3, {4, 4}},
      {"a frame larger than the window", {0, 0, 10, 10}, {8, 8, 30, 4}, 1, 1, {1, 1}},
      {"nothing at all", {0, 0, 0, 0}, {}, 1, 1, {1, 1}},
      {"no overflow on the way, and no more than a window can have",
       {0, 0, 60000, 60000},
       {},
       40000,
       30000,
       {32767, 32767}},
      {"frames as large as an int can be",
       {0, 0, 618, 348},
       {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff},
       1,
       1,
       {1, 1}},
      {"frames as negative as an int can be",
       {0, 0, 618, 348},
       {-0x7fffffff - 1, -0x7fffffff - 1, -0x7fffffff - 1, -0x7fffffff - 1},
       1,
       1,
       {32767, 32767}},
  };
  for (const Case& c : cases) {
    // A mismatch doesn't stop the loop, so the trace tells which row failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ws::ClientSizeFor(c.outer, c.frame, c.scaleM, c.scaleD), c.client);
  }
}

}  // namespace
}  // namespace gv
