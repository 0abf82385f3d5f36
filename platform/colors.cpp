// Colours: system colours resolved to their RGB values through the window system, the classic
// scheme for window systems without colours of their own, and colours as stored descriptions
// give them; and the rounding scale the layout is scaled with.
#include <string>
#include <utility>

#include "platform/graphics.h"
#include "platform/screen.h"
#include "platform/windowsystem.h"

namespace gv {

namespace ws {

Rgb ClassicSystemColor(int index) {
  switch (index) {
    case ColorIndex(clBtnFace):
      return {192, 192, 192};
    case ColorIndex(clBtnShadow):
      return {128, 128, 128};
    case ColorIndex(clBtnHighlight):
    case ColorIndex(clWindow):
      return {255, 255, 255};
    case ColorIndex(cl3DLight):
      return {223, 223, 223};
    default:  // cl3DDkShadow, clBtnText, clWindowText and any other
      return {0, 0, 0};
  }
}

}  // namespace ws

std::uint32_t ColorToRGB(TColor color) {
  if (!IsSystemColor(color)) return static_cast<std::uint32_t>(color) & 0xFFFFFF;
  // The window system's colours once a display is open; before, and in programs that open none
  // (tests drawing in memory), the classic scheme.
  const ws::Rgb rgb =
      Screen().HasDisplay() ? Screen().Display().ToRgb(color) : ws::ClassicSystemColor(ColorIndex(color));
  return RGBValue(rgb.r, rgb.g, rgb.b);
}

TColor ColorFromValue(const TPropertyValue& value, std::string_view property) {
  if (value.kind == TPropertyValue::Kind::Integer) {
    const std::int64_t v = value.AsInteger(property);
    if (v < 0 || v > 0xFFFFFF) throw EReadError("Invalid property value for " + std::string(property));
    return static_cast<TColor>(v);
  }
  static const std::pair<std::string_view, TColor> names[] = {
      {"clBlack", clBlack},           {"clWhite", clWhite},     {"clBtnFace", clBtnFace},
      {"clBtnShadow", clBtnShadow},   {"clBtnText", clBtnText}, {"clBtnHighlight", clBtnHighlight},
      {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight}, {"clWindowText", clWindowText},
      {"clWindow", clWindow}};
  const std::string& id = value.AsIdentifier(property);
  for (const auto& [name, color] : names)
    if (name == id) return color;
  throw EReadError("Invalid property value for " + std::string(property));
}

int MulDiv(int value, int m, int d) {
  const long long p = static_cast<long long>(value) * m;
  const long long half = d / 2;
  return static_cast<int>(p >= 0 ? (p + half) / d : (p - half) / d);
}

}  // namespace gv
