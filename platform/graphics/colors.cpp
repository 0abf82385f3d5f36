// Colours: the classic scheme of system colours, and colours resolved to RGB values through the
// source of system colours that the window half installs.
#include "platform/graphics/graphics.h"

namespace gv {

namespace {

SystemColorSource system_colors = nullptr;

}  // namespace

std::uint32_t ClassicSystemColor(int index) {
  switch (index) {
    case ColorIndex(clBtnFace):
      return RGBValue(192, 192, 192);
    case ColorIndex(clBtnShadow):
      return RGBValue(128, 128, 128);
    case ColorIndex(clBtnHighlight):
    case ColorIndex(clWindow):
      return RGBValue(255, 255, 255);
    case ColorIndex(cl3DLight):
      return RGBValue(223, 223, 223);
    default:  // cl3DDkShadow, clBtnText, clWindowText and any other
      return RGBValue(0, 0, 0);
  }
}

void SetSystemColorSource(SystemColorSource source) { system_colors = source; }

std::uint32_t ColorToRGB(TColor color) {
  if (!IsSystemColor(color)) return static_cast<std::uint32_t>(color) & 0xFFFFFF;
  const int index = ColorIndex(color);
  return system_colors != nullptr ? system_colors(index) : ClassicSystemColor(index);
}

}  // namespace gv
