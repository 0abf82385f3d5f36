// Inside the platform: the palette object behind a palette handle, its entries as they were
// given. A window system that draws through palettes of its own makes its palette from the
// entries when it first needs one and keeps it with the palette object, which frees it.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gv {

// What a window system makes of a palette to draw with it.
class TSystemPalette {
 public:
  virtual ~TSystemPalette() = default;
};

struct TPaletteObject {
  explicit TPaletteObject(std::span<const PALETTEENTRY> e) : entries(e.begin(), e.end()) { ++live; }
  ~TPaletteObject() { --live; }
  TPaletteObject(const TPaletteObject&) = delete;
  TPaletteObject& operator=(const TPaletteObject&) = delete;

  std::vector<PALETTEENTRY> entries;
  // The window system's own palette of these entries, once one has been made; one a palette
  // object, never copied with it.
  std::unique_ptr<TSystemPalette> system;
  static inline long live = 0;
};

}  // namespace gv
