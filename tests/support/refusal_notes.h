// What a test build of the program that refuses pixel stores writes on standard output, for the
// test to read: each refusal, and at exit what is still alive, so that a test can see that
// failed presses leave nothing behind. How a refusal is armed is each platform's own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "platform/gdi/gdi.h"
#include "platform/graphics/graphics.h"
#include "platform/pixels/pixelstore.h"

namespace gvtest {

inline void NoteRefusal(std::size_t bytes) {
  std::printf("refused pixel store of %lu bytes\n", static_cast<unsigned long>(bytes));
  std::fflush(stdout);
}

// Has the program write at exit how many bitmaps, pixel stores and palettes are still alive.
inline void NoteAliveAtExit() {
  std::atexit([] {
    std::printf("alive at exit: bitmaps %ld, pixel stores %ld, palettes %ld\n", gv::LiveBitmaps(),
                gv::LiveBitmapImages(), gv::LivePalettes());
    std::fflush(stdout);
  });
}

}  // namespace gvtest
