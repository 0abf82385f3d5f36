// Logical palettes in memory, where the system's drawing interface has none for the program.
#include "platform/gdi/gdi.h"

#include <new>
#include <vector>

namespace gv {

struct TPaletteObject {
  explicit TPaletteObject(std::span<const PALETTEENTRY> e) : entries(e.begin(), e.end()) { ++live; }
  ~TPaletteObject() { --live; }
  TPaletteObject(const TPaletteObject&) = delete;
  TPaletteObject& operator=(const TPaletteObject&) = delete;

  std::vector<PALETTEENTRY> entries;
  static inline long live = 0;
};

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (lp == nullptr || lp->palVersion != 0x300 || lp->palNumEntries == 0 || lp->palNumEntries > 256)
    return nullptr;
  return new TPaletteObject({lp->palPalEntry, lp->palNumEntries});
}

bool DeleteObject(HPALETTE palette) {
  if (palette == nullptr) return false;
  delete palette;
  return true;
}

HPALETTE CopyPalette(HPALETTE palette) { return palette ? new TPaletteObject(palette->entries) : nullptr; }

std::span<const PALETTEENTRY> PaletteEntries(HPALETTE palette) {
  if (palette == nullptr) return {};
  return palette->entries;
}

long LivePalettes() { return TPaletteObject::live; }

}  // namespace gv
