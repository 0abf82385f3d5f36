// Colours: the classic scheme of system colours, and colours resolved to RGB values through the
// source of system colours that the window half installs; beside them the display's depth, the
// other fact of the display that graphics ask the window half.
#include "platform/graphics/graphics.h"

namespace gv {

namespace {

SystemColorSource system_colors = nullptr;
DisplayDepthSource display_depth = nullptr;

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

void SetDisplayDepthSource(DisplayDepthSource source) { display_depth = source; }

int DisplayBitsPerPixel() { return display_depth != nullptr ? display_depth() : 24; }

}  // namespace gv
