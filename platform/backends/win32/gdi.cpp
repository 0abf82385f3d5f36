// Logical palettes over the GDI's own: CreatePalette makes a real palette from our LOGPALETTE,
// whose layout is the GDI's.
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/backends/win32/win32.h"

namespace gv {

struct TPaletteObject {
  explicit TPaletteObject(::HPALETTE palette) : gdi(palette) {
    // Called without a buffer, the function returns the number of entries, which sizes the vector
    // for the second call.
    entries.resize(GetPaletteEntries(gdi, 0, 0, nullptr));
    GetPaletteEntries(gdi, 0, static_cast<UINT>(entries.size()),
                      reinterpret_cast<::PALETTEENTRY*>(entries.data()));
    ++live;
  }
  ~TPaletteObject() {
    ::DeleteObject(gdi);
    --live;
  }
  // A copy would delete the same GDI palette a second time.
  TPaletteObject(const TPaletteObject&) = delete;
  TPaletteObject& operator=(const TPaletteObject&) = delete;

  ::HPALETTE gdi;
  std::vector<PALETTEENTRY> entries;  // as the GDI holds them
  static inline long live = 0;
};

// The casts between our structures and the GDI's rely on these two layouts matching; a difference
// stops the build.
static_assert(sizeof(PALETTEENTRY) == sizeof(::PALETTEENTRY));
static_assert(offsetof(LOGPALETTE, palPalEntry) == offsetof(::LOGPALETTE, palPalEntry));

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  // Turns down a null pointer, another version and any count outside 1 to 256 before the GDI sees
  // the structure.
  if (lp == nullptr || lp->palVersion != 0x300 || lp->palNumEntries == 0 || lp->palNumEntries > 256)
    return nullptr;
  ::HPALETTE palette = ::CreatePalette(reinterpret_cast<const ::LOGPALETTE*>(lp));
  return palette ? new TPaletteObject(palette) : nullptr;
}

// Frees the GDI palette along with the object. Spans obtained from PaletteEntries dangle
// afterwards.
bool DeleteObject(HPALETTE palette) {
  if (palette == nullptr) return false;
  delete palette;
  return true;
}

HPALETTE CopyPalette(HPALETTE palette) {
  if (palette == nullptr) return nullptr;
  // The copy is built from the stored entries through CreatePalette, so it owns a GDI palette of
  // its own and is deleted separately; it is null if the GDI cannot make one.
  LOGPALETTE lp{0x300, static_cast<std::uint16_t>(palette->entries.size()), {}};
  std::copy(palette->entries.begin(), palette->entries.end(), lp.palPalEntry);
  return CreatePalette(&lp);
}

// The span views the palette's own vector and copies nothing.
std::span<const PALETTEENTRY> PaletteEntries(HPALETTE palette) {
  if (palette == nullptr) return {};
  return palette->entries;
}

long LivePalettes() { return TPaletteObject::live; }

namespace win32 {

::HPALETTE GdiPalette(gv::HPALETTE palette) { return palette ? palette->gdi : nullptr; }

}  // namespace win32

}  // namespace gv
