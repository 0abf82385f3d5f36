// The few drawing-interface records and calls the program uses directly: logical palettes, and
// the rounding scale the layout is scaled with.
#pragma once

#include <cstdint>
#include <span>

namespace gv {

struct PALETTEENTRY {
  std::uint8_t peRed;
  std::uint8_t peGreen;
  std::uint8_t peBlue;
  std::uint8_t peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);

// A logical palette of up to 256 entries.
struct LOGPALETTE {
  std::uint16_t palVersion;     // 0x300
  std::uint16_t palNumEntries;  // 1 to 256
  PALETTEENTRY palPalEntry[256];
};

struct TPaletteObject;
using HPALETTE = TPaletteObject*;

// A palette made from lp's entries, or nullptr when lp is not a valid version 0x300 palette
// of 1 to 256 entries. The caller owns the handle and frees it with DeleteObject, unless it
// gives it to a bitmap, which then owns it.
HPALETTE CreatePalette(const LOGPALETTE* lp);
bool DeleteObject(HPALETTE palette);
// A new palette with the same entries as palette (nullptr for nullptr).
HPALETTE CopyPalette(HPALETTE palette);
std::span<const PALETTEENTRY> PaletteEntries(HPALETTE palette);

// Palettes alive now; tests use it to show that nothing leaks.
long LivePalettes();

// value * m / d, rounded to the nearest: how layouts are scaled.
int MulDiv(int value, int m, int d);

}  // namespace gv
