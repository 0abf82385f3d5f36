// Linked into a test build of the Windows program: how many more GDI objects the process could
// make, once before the first picture is decoded and once at exit, on standard output as
// "gdi room at start: N" and "gdi room at exit: N". Wine reports no count of a process's GDI
// objects (GetGuiResources answers 0), so the room is measured by making objects until the GDI
// refuses one, and deleting them all again. An object lost at each press shows as room lost.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/pixels/pixelstore.h"

namespace {

long Room() {
  constexpr std::size_t kMost = 1 << 18;  // far more than any GDI holds for a process
  std::vector<HBRUSH> made;
  made.reserve(kMost);
  while (made.size() < kMost) {
    const HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    if (brush == nullptr) break;
    made.push_back(brush);
  }
  for (HBRUSH brush : made) DeleteObject(brush);
  return static_cast<long>(made.size());
}

void Report(const char* when) {
  std::printf("gdi room at %s: %ld\n", when, Room());
  std::fflush(stdout);
}

// The first pixel store is the picture's, before any press.
bool MeasureBeforeFirstStore(std::size_t) {
  gv::PixelStoreAllowed = nullptr;
  Report("start");
  return true;
}

const bool installed = [] {
  gv::PixelStoreAllowed = MeasureBeforeFirstStore;
  std::atexit([] { Report("exit"); });
  return true;
}();

}  // namespace
