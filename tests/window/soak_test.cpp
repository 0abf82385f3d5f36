// Many presses in a row: after the first hundred, the program's resident memory stays put and
// so does everything the X server holds for it (windows, pixmaps, GCs, colormap cells, and the
// server's own memory). The
// window tests press a few hundred times; tests/reliability/long.sh presses ten thousand.
#include <X11/keysym.h>
#include <sys/types.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/window/program_test.h"

#ifndef GV_SOAK_PRESSES
#define GV_SOAK_PRESSES 300
#endif

namespace gvtest {
namespace {

constexpr int kWarmUp = 100;
constexpr int kBatch = 50;
constexpr int kPresses = GV_SOAK_PRESSES;
static_assert(kPresses > kWarmUp && kPresses % (2 * kBatch) == 0 && kWarmUp % (2 * kBatch) == 0);
constexpr long kRssGrowthKiB = 64;
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed blocks back before it reuses them, so the resident memory of a
// sanitizer build grows without a leak; its own leak check covers that build instead.
constexpr bool kRssTells = false;
#else
constexpr bool kRssTells = true;
#endif

// The resident set of a process, in KiB.
long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Bytes a process has written through system calls: the program's requests to the server.
long long WrittenBytes(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string line;
  while (std::getline(io, line)) {
    if (line.starts_with("wchar:")) return std::stoll(line.substr(6));
  }
  return -1;
}

struct Usage {
  long rss_kib = 0;
  long server_rss_kib = 0;
  long long written = 0;
  std::map<std::string, long> resources;
  unsigned long pixmap_bytes = 0;
  int free_cells = 0;
  std::vector<Rgb> colormap;
};

std::string Describe(const std::map<std::string, long>& resources) {
  std::ostringstream os;
  for (const auto& [type, count] : resources) os << type << " " << count << ", ";
  return os.str();
}

class Soak : public ProgramTest, public testing::WithParamInterface<int> {
 protected:
  Usage Measure() const {
    return {ResidentKiB(program_->Pid()), ResidentKiB(x_->ServerPid()), WrittenBytes(program_->Pid()),
            x_->ClientResources(form_),   x_->ClientPixmapBytes(form_), x_->FreeColormapCells(),
            x_->ColormapColors()};
  }

  // Two batches of presses by Enter. The program handles its events in order, so the presses
  // before a repaint of the rendition's place have all been handled once the background shows
  // there again: the first batch ends with one, the second must show the rendition and then
  // ends with one too.
  void PressTwoBatches() const {
    for (int i = 0; i < kBatch; ++i) x_->Tap(XK_Return);
    x_->ExposeArea(form_, kRenditionRect);
    ASSERT_TRUE(WaitForBackgroundAtRendition());
    for (int i = 0; i < kBatch; ++i) x_->Tap(XK_Return);
    ASSERT_TRUE(WaitForRendition());
    // And once more to the background, so that every press before it has been handled.
    x_->ExposeArea(form_, kRenditionRect);
    ASSERT_TRUE(WaitForBackgroundAtRendition());
  }
};

TEST_P(Soak, MemoryAndServerResourcesStayFlat) {
  Launch({.depth = GetParam()});
  FocusForm();
  const auto start = std::chrono::steady_clock::now();
  for (int done = 0; done < kWarmUp; done += 2 * kBatch) {
    ASSERT_NO_FATAL_FAILURE(PressTwoBatches()) << "after " << done << " presses";
  }
  const Usage before = Measure();
  for (int done = kWarmUp; done < kPresses; done += 2 * kBatch) {
    ASSERT_NO_FATAL_FAILURE(PressTwoBatches()) << "after " << done << " presses";
  }
  const Usage after = Measure();
  const auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start);

  std::cout << "soak at " << GetParam() << " bits: " << kPresses << " presses in " << took.count()
            << " ms\n  program RSS " << before.rss_kib << " KiB after " << kWarmUp << " presses, "
            << after.rss_kib << " KiB after " << kPresses << " (growth " << after.rss_kib - before.rss_kib
            << " KiB)\n  server resources " << Describe(before.resources) << "pixmap bytes "
            << before.pixmap_bytes << ", free colormap cells " << before.free_cells
            << "\n  after: " << Describe(after.resources) << "pixmap bytes " << after.pixmap_bytes
            << ", free colormap cells " << after.free_cells << "\n  server RSS growth "
            << after.server_rss_kib - before.server_rss_kib << " KiB\n  sent to the server "
            << (after.written - before.written) / (kPresses - kWarmUp) << " bytes a press\n";
  // Each press sends at least one image request: the pixels themselves, or, through shared
  // memory, the 40-byte request that points the server at them. So many presses were handled.
  EXPECT_GE((after.written - before.written) / (kPresses - kWarmUp), 40);
  if (kRssTells) {
    EXPECT_LE(after.rss_kib - before.rss_kib, kRssGrowthKiB);
  }
  EXPECT_EQ(after.resources, before.resources);
  EXPECT_EQ(after.pixmap_bytes, before.pixmap_bytes);
  EXPECT_EQ(after.free_cells, before.free_cells);
  EXPECT_TRUE(after.colormap == before.colormap) << "the colormap's cells changed";
  // Cells the program allocates again and again without freeing would grow the server.
  EXPECT_LE(after.server_rss_kib - before.server_rss_kib, kRssGrowthKiB);
  EXPECT_TRUE(WaitForPhoto());
  EXPECT_TRUE(program_->Running());
}

INSTANTIATE_TEST_SUITE_P(Window, Soak, testing::Values(24, 8), [](const testing::TestParamInfo<int>& p) {
  return std::to_string(p.param) + "bit";
});

}  // namespace
}  // namespace gvtest
