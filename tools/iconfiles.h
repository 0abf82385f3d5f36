// What the icon tools share: reading their source and writing a PNG with an alpha channel.
#pragma once

#include <png.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace gvtools {

inline std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot open ") + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes width x height pixels of 8-bit RGBA, rows top-down; libpng's simplified interface
// reports errors in the image's message instead of by longjmp.
inline void WritePng(const char* path, int width, int height, const std::vector<std::uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, path, 0, rgba.data(), 0, nullptr) == 0)
    throw std::runtime_error(std::string("cannot write ") + path + ": " + image.message);
}

}  // namespace gvtools
