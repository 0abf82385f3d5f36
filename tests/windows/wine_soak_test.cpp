// Many presses in a row under Wine: the presses still paint exactly however many came before,
// after the first hundred the program's private bytes stay put, and the program ends with as much room in its
// GDI's handle table as it had before its first press. The test run presses a thousand times;
// tests/reliability/long.sh presses seventy thousand, more than the GDI's handle table holds.
//
// Wine's GetGuiResources answers 0, so the program's GDI objects cannot be counted from outside:
// a test build of the program (tests/windows/gdi_room.cpp) measures the room in its table
// itself. Running the table out is not enough to show a lost object: a press frees its palette
// before the next press makes one, so the next press takes the freed place again and paints as
// before, however many objects each press loses after it has made its palette.
//
// The presses are Enter keys put into the system's input queue (SendInput, the path Wine's own
// X driver takes for the keys the X server reports), in batches. After each batch the probe has
// the window repaint: the system asks a window to paint only when its queue holds no input, so
// once the rendition's place shows the background again, every press of the batch has been
// handled. A press by a real key from the X server then has to paint the whole rendition exactly.
#include <X11/keysym.h>

#include <iostream>
#include <regex>

#include "tests/windows/wine_program.h"

#ifndef GV_WINE_SOAK_PRESSES
#define GV_WINE_SOAK_PRESSES 1000
#endif
#ifndef GV_WINE_SOAK_BATCH
#define GV_WINE_SOAK_BATCH 100
#endif

namespace gvtest {
namespace {

constexpr long kWarmUp = GV_WINE_SOAK_BATCH > 100 ? GV_WINE_SOAK_BATCH : 100;
constexpr long kBatch = GV_WINE_SOAK_BATCH;  // presses a batch, the X server's one included
constexpr long kPresses = GV_WINE_SOAK_PRESSES;
static_assert(kPresses > kWarmUp && kPresses % kBatch == 0 && kWarmUp % kBatch == 0);
// A press leaves nothing behind. Private bytes are the process's committed memory of its own, as
// the probe sums it region by region (Wine's PrivateUsage for another process is 0); its heaps
// commit 64 KiB at a time, so one such step is let through: a lost rendition (75 KiB of pixels)
// at each press would add megabytes, and a lost 100-byte object at each of 900 presses adds two
// steps.
constexpr unsigned long long kPrivateGrowth = 64 << 10;

// What the test build says of its GDI's room: "gdi room at WHEN: N".
std::optional<long> GdiRoom(const std::string& out, const std::string& when) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("gdi room at " + when + ": (\\d+)"))) return std::nullopt;
  return std::stol(m[1]);
}

class WineSoak : public WineProgram {
 protected:
  // One batch: kBatch - 1 presses by SendInput, then one by a key from the X server.
  void PressBatch() {
    wine_->Enter("Form1", static_cast<int>(kBatch - 1), Display());
    ASSERT_TRUE(WaitForBackgroundAtRendition())
        << "the repaint after " << pressed_ + kBatch - 1 << " presses";
    x_->Tap(XK_Return);
    pressed_ += kBatch;
    ASSERT_TRUE(WaitForRendition()) << "after " << pressed_ << " presses";
  }

  long pressed_ = 0;
};

TEST_F(WineSoak, EveryPressPaintsAndPrivateBytesStayFlat) {
  Launch(kDesktop, {GV_WIN_GDIROOM_PROGRAM});
  WaitForForeground();
  // The rendition shows before the first batch, so that its repaint tells too.
  x_->Tap(XK_Return);
  ASSERT_TRUE(WaitForRendition());
  const auto start = std::chrono::steady_clock::now();
  while (pressed_ < kWarmUp) ASSERT_NO_FATAL_FAILURE(PressBatch());
  const MemoryCounters before = wine_->Memory(form_.pid);
  const auto measured = std::chrono::steady_clock::now();
  while (pressed_ < kPresses) {
    ASSERT_NO_FATAL_FAILURE(PressBatch());
    if (pressed_ % 10000 == 0)
      std::cout << "[ progress ] " << pressed_ << " presses in " << MillisSince(start) << " ms" << std::endl;
  }
  const long took = MillisSince(measured);
  const MemoryCounters after = wine_->Memory(form_.pid);

  Figure("presses", std::to_string(kPresses));
  Figure("ms_per_press", std::to_string(static_cast<double>(took) / static_cast<double>(kPresses - kWarmUp)));
  Figure("committed_private_before", std::to_string(before.committed_private));
  Figure("committed_private_after", std::to_string(after.committed_private));
  Figure("private_growth_bytes", std::to_string(static_cast<long long>(after.committed_private) -
                                                static_cast<long long>(before.committed_private)));
  Figure("private_usage_before", std::to_string(before.private_usage));
  Figure("private_usage_after", std::to_string(after.private_usage));
  Figure("working_set_before", std::to_string(before.working_set));
  Figure("working_set_after", std::to_string(after.working_set));
  EXPECT_GT(before.committed_private, 0u);
  EXPECT_LE(after.committed_private, before.committed_private + kPrivateGrowth);
  EXPECT_FALSE(wine_->Window("grayview_gdiroom", Display())) << "a press reported an error";
  EXPECT_TRUE(WaitForPhoto());

  WaitForForeground();
  x_->Tap(XK_F4, {XK_Alt_L});
  ASSERT_EQ(program_->Wait(kWineTimeout), std::optional<int>(0));
  const auto room_before = GdiRoom(program_->Stdout(), "start"),
             room_after = GdiRoom(program_->Stdout(), "exit");
  ASSERT_TRUE(room_before && room_after) << "stdout: " << program_->Stdout();
  Figure("gdi_room_before", std::to_string(*room_before));
  Figure("gdi_room_after", std::to_string(*room_after));
  EXPECT_GE(*room_after, *room_before) << "GDI objects lost";
}

}  // namespace
}  // namespace gvtest
