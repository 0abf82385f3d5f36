// Logical palettes: their validation, copies and the count of those alive. A window system that
// draws through palettes of its own makes them from these where it draws.
#include "platform/gdi/gdi.h"

#include "platform/gdi/paletteobject.h"

namespace gv {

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
