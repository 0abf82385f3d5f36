// A reader for the small subset of XPM that our icons are written in: the C-source form, one or
// two characters per pixel, colour key "c" with "#RRGGBB" or "None" (transparent).
#pragma once

#include <string_view>

#include "platform/x11/x11.h"

namespace gv::x11 {

// The picture described by text. Malformed text raises EReadError saying what is wrong.
Icon ReadXpm(std::string_view text);

}  // namespace gv::x11
