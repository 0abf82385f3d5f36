// Turns an XPM icon into a PNG with an alpha channel, for the desktop's icon theme.
//
//   gv_xpm2png IN.xpm OUT.png
//
// Reads the icon with the same reader the program uses for its window icon, so the desktop
// shows exactly the picture the window does; "None" pixels become fully transparent.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pixels/xpm.h"

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot open ") + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes icon as 8-bit RGBA; libpng's simplified interface reports errors in the image's
// message instead of by longjmp.
void WritePng(const char* path, const gv::Icon& icon) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(icon.argb.size() * 4);
  for (const std::uint32_t v : icon.argb) {
    rgba.push_back(static_cast<std::uint8_t>(v >> 16));
    rgba.push_back(static_cast<std::uint8_t>(v >> 8));
    rgba.push_back(static_cast<std::uint8_t>(v));
    rgba.push_back(static_cast<std::uint8_t>(v >> 24));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(icon.width);
  image.height = static_cast<png_uint_32>(icon.height);
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, path, 0, rgba.data(), 0, nullptr) == 0)
    throw std::runtime_error(std::string("cannot write ") + path + ": " + image.message);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN.xpm OUT.png\n", argv[0]);
    return 2;
  }
  try {
    const gv::Icon icon = gv::ReadXpm(ReadFile(argv[1]));
    WritePng(argv[2], icon);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], e.what());
    return 1;
  }
  return 0;
}
