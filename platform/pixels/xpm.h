// A reader for the small subset of XPM that our icons are written in: the C-source form, one or
// two characters per pixel, colour key "c" with "#RRGGBB" or "None" (transparent).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace gv {

// A picture in 0xAARRGGBB words, rows top-down: the application icon.
struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
};

// The picture described by text. Malformed text raises EReadError saying what is wrong.
Icon ReadXpm(std::string_view text);

}  // namespace gv
