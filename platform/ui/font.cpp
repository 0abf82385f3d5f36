// TFont: its stored properties, and the window system's font, opened when it is first needed.
#include "platform/ui/font.h"

#include "platform/classes/phaseclock.h"
#include "platform/ui/colors.h"
#include "platform/ui/screen.h"

namespace gv {

TFont::TFont() = default;
TFont::~TFont() = default;

void TFont::Assign(const TPersistent& Source) {
  if (const auto* font = dynamic_cast<const TFont*>(&Source)) {
    charset_ = font->charset_;
    color_ = font->color_;
    height_ = font->height_;
    name_ = font->name_;
    style_ = font->style_;
    // The open font is dropped, not taken over from the source; the next Handle() opens one for
    // the new values, or ShareHandle can supply it.
    handle_.reset();
    return;
  }
  TPersistent::Assign(Source);
}

// Name, height and style decide which font is opened, so a change to any of them drops the handle,
// while setting the same value keeps the open font.
void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  handle_.reset();
}

void TFont::SetName(std::string name) {
  if (name == name_) return;
  name_ = std::move(name);
  handle_.reset();
}

void TFont::SetStyle(unsigned style) {
  if (style == style_) return;
  style_ = style;
  handle_.reset();
}

void TFont::ShareHandle(const TFont& other) {
  // Shares only a font that is already open and was asked for with the same height, name and
  // style. Colour and charset are not compared, as Handle() does not use them to open a font.
  if (other.handle_ && other.height_ == height_ && other.name_ == name_ && other.style_ == style_)
    handle_ = other.handle_;
}

// Returns false for a name it does not know, leaving that to the caller; a known name with a bad
// value throws EReadError.
bool TFont::SetProperty(std::string_view name, const TPropertyValue& value) {
  if (name == "Charset") {
    static const std::pair<std::string_view, int> charsets[] = {{"ANSI_CHARSET", AnsiCharset},
                                                                {"DEFAULT_CHARSET", DefaultCharset},
                                                                {"SYMBOL_CHARSET", SymbolCharset}};
    if (value.kind == TPropertyValue::Kind::Integer) {
      // A number is taken as it is, even when it matches none of the named charsets.
      SetCharset(value.AsInt("Font.Charset"));
      return true;
    }
    const std::string& id = value.AsIdentifier("Font.Charset");
    for (const auto& [n, v] : charsets)
      if (n == id) {
        SetCharset(v);
        return true;
      }
    throw EReadError("Invalid property value for Font.Charset");
  }
  if (name == "Color")
    SetColor(ColorFromValue(value, "Font.Color"));
  else if (name == "Height")
    SetHeight(value.AsInt("Font.Height"));
  else if (name == "Name")
    SetName(value.AsString("Font.Name"));
  else if (name == "Style") {
    if (value.kind != TPropertyValue::Kind::Set) throw EReadError("Invalid property value for Font.Style");
    // Collected in a local first, so an unknown item throws before style_ changes. An empty set
    // clears every style.
    unsigned style = 0;
    for (const std::string& item : value.items) {
      if (item == "fsBold")
        style |= fsBold;
      else if (item == "fsItalic")
        style |= fsItalic;
      else if (item == "fsUnderline")
        style |= fsUnderline;
      else if (item == "fsStrikeOut")
        style |= fsStrikeOut;
      else
        throw EReadError("Invalid property value for Font.Style");
    }
    SetStyle(style);
  } else {
    return false;
  }
  return true;
}

const ws::Font& TFont::Handle() const {
  if (!handle_) {
    // A negative height is the em height; a positive one the whole cell, roughly 8/7 of it.
    const int pixels = height_ < 0 ? -height_ : MulDiv(height_, 7, 8);
    handle_ = Screen().Display().OpenFont(name_, pixels, (style_ & fsBold) != 0, (style_ & fsItalic) != 0);
    GV_PHASE("font");
  }
  // The reference lasts only while the handle is kept: a setter that changes the font, or Assign,
  // may destroy it.
  return *handle_;
}

int TFont::TextHeight(std::string_view text) const {
  (void)text;  // one line of text is as high as the font
  return Handle().Height();
}

int TFont::TextWidth(std::string_view text) const { return Handle().TextWidth(text); }

}  // namespace gv
