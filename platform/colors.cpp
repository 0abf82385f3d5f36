// Colours: system colours resolved to their RGB values, and colours as stored descriptions
// give them; and the rounding scale the layout is scaled with.
#include <string>
#include <utility>

#include "platform/graphics.h"

namespace gv {

std::uint32_t ColorToRGB(TColor color) {
  switch (color) {
    case clBtnFace:
      return RGBValue(192, 192, 192);
    case clBtnShadow:
      return RGBValue(128, 128, 128);
    case clBtnHighlight:
      return RGBValue(255, 255, 255);
    case cl3DLight:
      return RGBValue(223, 223, 223);
    case cl3DDkShadow:
    case clBtnText:
    case clWindowText:
      return RGBValue(0, 0, 0);
    case clWindow:
      return RGBValue(255, 255, 255);
    default:
      return static_cast<std::uint32_t>(color) & 0xFFFFFF;
  }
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
