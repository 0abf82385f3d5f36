// Colours as stored descriptions give them: a colour constant's name or a number.
#include "platform/ui/colors.h"

#include <string>
#include <utility>

namespace gv {

TColor ColorFromValue(const TPropertyValue& value, std::string_view property) {
  if (value.kind == TPropertyValue::Kind::Integer) {
    const std::int64_t v = value.AsInteger(property);
    // Checked on the 64-bit value before the cast, so -1 and 0x1000000 are refused instead of
    // being turned into some other colour.
    if (v < 0 || v > 0xFFFFFF) throw EReadError("Invalid property value for " + std::string(property));
    return static_cast<TColor>(v);
  }
  // Built once, on the first call that gets a value other than an integer. Names match exactly,
  // case included, and one that is not listed ends in the same EReadError as a number out of
  // range.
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

}  // namespace gv
