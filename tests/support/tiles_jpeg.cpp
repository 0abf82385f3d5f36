// Writes a large JPEG of square tiles, one colour each, without holding the picture in memory:
// each row is made as it is written. For tests of pictures far larger than a window.
//
//   gv_tiles_jpeg OUT WIDTH HEIGHT
//
// The tile at column i, row j (64 pixels square) has red 40 i + 20, green 60 j + 10 and blue
// 90 (i + j) + 30, each modulo 256.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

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
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);  // a fatal error prints and exits: fine for a build step
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    const int j = y / 64;
    for (int x = 0; x < width; ++x) {
      const int i = x / 64;
      JSAMPLE* p = &row[static_cast<std::size_t>(x) * 3];
      p[0] = static_cast<JSAMPLE>((40 * i + 20) % 256);
      p[1] = static_cast<JSAMPLE>((60 * j + 10) % 256);
      p[2] = static_cast<JSAMPLE>((90 * (i + j) + 30) % 256);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(out) == 0 ? 0 : 1;
}
