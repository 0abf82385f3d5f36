// A picture far larger than any window, in grayview.exe's 32-bit process under Wine.
#include <X11/keysym.h>

#include "tests/windows/wine_program.h"

namespace gvtest {
namespace {

std::string MiB(unsigned long long bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// A picture of 16384 x 16384 pixels in a 32-bit process: the window shows its top-left corner,
// and a press paints that corner's gray rendition.
//
// Decoded at 24 bits the picture takes 768 MiB; a press shares those pixels for its 24-bit copy
// and adds 256 MiB for the 8-bit one (kept for the next press when the press is over), and hands
// the GDI only the part the window shows. About a gigabyte, in blocks of 768 and 256 MiB: the
// 2 GB of address space of a 32-bit program hold no free stretch of 768 MiB among what Wine and
// its libraries map there, but the 4 GB of a large-address-aware one do. An error here would be
// the program refusing a picture it can hold.

TEST_F(WineProgram, HugePictureShowsAndPressPaintsItsRendition) {
  StartServers(kDesktop);
  const auto start = std::chrono::steady_clock::now();
  program_ = wine_->Start({GV_WIN_HUGE_PROGRAM}, Display(), "grayview");
  form_ = wine_->WaitForWindow("Form1", Display());
  FindScreen();
  // All of the picture that shows left of the button, and its rendition right of the button.
  const Rect corner{0, 0, Button().rect.x, form_.client_height};
  const Rect rendition{kRendition.x, kRendition.y, corner.width, corner.height};
  const Picture tiles = TilesCorner(corner.width, corner.height);
  const auto hidden = Hidden(corner);
  Picture photo;
  // JPEG's losses stay near the tiles' edges.
  const Tolerance lossy{.max_abs = 96, .mean_abs = 3.0};
  ASSERT_TRUE(WaitUntil(
      [&] {
        photo = GrabClient(corner);
        return SamePixels(photo, tiles, lossy, hidden) || wine_->Window("grayview_huge", Display());
      },
      120000ms))
      << SamePixels(photo, tiles, lossy, hidden);
  ASSERT_FALSE(wine_->Window("grayview_huge", Display()))
      << "the picture was not shown: " << program_->Stderr();
  Figure("start_to_picture_ms", std::to_string(MillisSince(start)));
  const MemoryCounters shown = wine_->Memory(form_.pid);
  Figure("private_after_decode", MiB(shown.committed_private));

  const auto pressed = std::chrono::steady_clock::now();
  ClickButton();
  const Picture want = GrayRendition(photo);
  testing::AssertionResult painted = testing::AssertionFailure();
  WaitUntil(
      [&] {
        painted = SamePixels(GrabClient(rendition), want, {}, Hidden(rendition));
        return painted || wine_->Window("grayview_huge", Display()) || !program_->Running();
      },
      120000ms);
  ASSERT_TRUE(program_->Running()) << "stderr: " << program_->Stderr();
  ASSERT_FALSE(wine_->Window("grayview_huge", Display())) << "the press reported an error";
  EXPECT_TRUE(painted);
  Figure("press_to_rendition_ms", std::to_string(MillisSince(pressed)));
  const MemoryCounters after = wine_->Memory(form_.pid);
  Figure("private_after_press", MiB(after.committed_private));
  Figure("peak_working_set", MiB(after.peak_working_set));

  WaitForForeground();
  x_->Tap(XK_F4, {XK_Alt_L});
  EXPECT_EQ(program_->Wait(kWineTimeout), std::optional<int>(0));
}

}  // namespace
}  // namespace gvtest
