// Linked into a test build of the program: every third pixel store the program asks for is
// refused, as if memory had run out, and each refusal is noted on standard output. At exit it
// writes what is still alive, so that a test can see that failed presses leave nothing behind.
//
// At 24 bits a press allocates one store (the 8-bit copy), so every third press fails; at 8 bits
// it allocates two (the widened copy, then the 8-bit copy), so the refusals fall on the first
// and on the second allocation of a press in turn. The first store, the decoded photo, is
// always granted.
#include <cstdio>
#include <cstdlib>

#include "platform/gdi.h"
#include "platform/graphics.h"

namespace {

long asked = 0;

bool EveryThirdRefused(std::size_t bytes) {
  ++asked;
  if (asked % 3 != 0) return true;
  std::printf("refused pixel store %ld of %zu bytes\n", asked, bytes);
  std::fflush(stdout);
  return false;
}

void ReportAlive() {
  std::printf("alive at exit: bitmaps %ld, pixel stores %ld, palettes %ld\n", gv::LiveBitmaps(),
              gv::LiveBitmapImages(), gv::LivePalettes());
  std::fflush(stdout);
}

const bool installed = [] {
  gv::PixelStoreAllowed = EveryThirdRefused;
  std::atexit(ReportAlive);
  return true;
}();

}  // namespace
