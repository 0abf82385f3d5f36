// The font text is written in: what the stored description says of it, and the window
// system's font it opens on the screen.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/classes/classes.h"
#include "platform/graphics/graphics.h"
#include "platform/windowsystem/windowsystem.h"

namespace gv {

// The stored names are ANSI_CHARSET, DEFAULT_CHARSET and SYMBOL_CHARSET.
enum TFontCharset : int { AnsiCharset = 0, DefaultCharset = 1, SymbolCharset = 2 };
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TFont : public TPersistent {
 public:
  TFont();
  ~TFont() override;
  std::string_view ClassName() const override { return "TFont"; }
  void Assign(const TPersistent& Source) override;

  int Charset() const { return charset_; }
  TColor Color() const { return color_; }
  // Negative: the character height in pixels without internal leading; positive: the cell's.
  int Height() const { return height_; }
  const std::string& Name() const { return name_; }
  void SetCharset(int charset) { charset_ = charset; }
  void SetColor(TColor color) { color_ = color; }
  void SetHeight(int height);
  void SetName(std::string name);
  void SetStyle(unsigned style);

  // Sets one stored sub-property ("Height" of "Font.Height"); false when there is none.
  bool SetProperty(std::string_view name, const TPropertyValue& value);

  // The font on the screen, opened on first use.
  const ws::Font& Handle() const;
  // Where other describes this same font and has it open, this one uses that handle from now
  // on rather than opening one of its own.
  void ShareHandle(const TFont& other);
  int TextHeight(std::string_view text) const;
  int TextWidth(std::string_view text) const;

 private:
  int charset_ = DefaultCharset;
  TColor color_ = clWindowText;
  int height_ = -11;
  std::string name_ = "MS Sans Serif";
  unsigned style_ = 0;
  mutable std::shared_ptr<const ws::Font> handle_;
};

}  // namespace gv
