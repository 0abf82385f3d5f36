// Turns an XPM icon into a PNG with an alpha channel, for the desktop's icon theme.
//
//   gv_xpm2png IN.xpm OUT.png
//
// Reads the icon with the same reader the program uses for its window icon, so the desktop
// shows exactly the picture the window does; "None" pixels become fully transparent.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "platform/pixels/xpm.h"
#include "tools/iconfiles.h"

namespace {

// The icon as 8-bit RGBA.
std::vector<std::uint8_t> Rgba(const gv::Icon& icon) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(icon.argb.size() * 4);
  for (const std::uint32_t v : icon.argb) {
    rgba.push_back(static_cast<std::uint8_t>(v >> 16));
    rgba.push_back(static_cast<std::uint8_t>(v >> 8));
    rgba.push_back(static_cast<std::uint8_t>(v));
    rgba.push_back(static_cast<std::uint8_t>(v >> 24));
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN.xpm OUT.png\n", argv[0]);
    return 2;
  }
  try {
    const gv::Icon icon = gv::ReadXpm(gvtools::ReadFile(argv[1]));
    gvtools::WritePng(argv[2], icon.width, icon.height, Rgba(icon));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], e.what());
    return 1;
  }
  return 0;
}
