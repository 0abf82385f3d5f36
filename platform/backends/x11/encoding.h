// Latin-1 text, as X's oldest parts speak it: titles as window managers of the oldest kind read
// them (WM_NAME and WM_ICON_NAME hold Latin-1 text, type STRING, when the text has no character
// beyond Latin-1), and what a key types as Xlib looks it up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gv::x11 {

// utf8 in Latin-1, one byte a character; nullopt if utf8 is not well-formed UTF-8, holds a
// NUL, or has a character past U+00FF.
std::optional<std::string> Latin1FromUtf8(std::string_view utf8);

// latin1, one byte a character, in UTF-8.
std::string Utf8FromLatin1(std::string_view latin1);

}  // namespace gv::x11
