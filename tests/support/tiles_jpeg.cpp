// Writes a large JPEG of square tiles, one colour each, without holding the picture in memory:
// each row is made as it is written. For tests of pictures far larger than a window.
//
//   gv_tiles_jpeg OUT WIDTH HEIGHT
//
// The tile at column i, row j (64 pixels square) has red 40 i + 20, green 60 j + 10 and blue
// 90 (i + j) + 30, each modulo 256.
#include <cstdio>
#include <cstdlib>

#include "tests/support/encode_jpeg.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUT WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  if (width <= 0 || height <= 0 || width > 65500 || height > 65500) {
    std::fprintf(stderr, "%s: bad size %sx%s\n", argv[0], argv[2], argv[3]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  gvtest::JpegSettings settings;
  settings.width = width;
  settings.height = height;
  settings.quality = 95;
  gvtest::EncodeJpeg(
      settings,
      [width](int y, unsigned char* row) {
        const int j = y / 64;
        for (int x = 0; x < width; ++x, row += 3) {
          const int i = x / 64;
          row[0] = static_cast<unsigned char>((40 * i + 20) % 256);
          row[1] = static_cast<unsigned char>((60 * j + 10) % 256);
          row[2] = static_cast<unsigned char>((90 * (i + j) + 30) % 256);
        }
      },
      out);  // a fatal error prints and exits: fine for a build step
  return std::fclose(out) == 0 ? 0 : 1;
}
