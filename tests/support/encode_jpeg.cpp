/*
 * Compresses rows supplied by a callback into a JPEG, in memory or onto an open stdio stream. Both
 * entry points attach an error manager, create the compressor and choose a destination. They then
 * share one routine that sets the parameters and writes the rows.
 */
#include "tests/support/encode_jpeg.h"

#include <cstdlib>

namespace gvtest {

namespace {

// Everything after the destination is chosen: parameters, then the rows one by one.
void Compress(jpeg_compress_struct& c, const JpegSettings& settings, const JpegRowWriter& row) {
  c.image_width = static_cast<JDIMENSION>(settings.width);
  c.image_height = static_cast<JDIMENSION>(settings.height);
  c.input_components = Components(settings.space);
  c.in_color_space = settings.space;
  // Derives its defaults from in_color_space, so that comes first; quality and tune follow, or
  // they would be overwritten.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, settings.quality, TRUE);
  if (settings.tune) settings.tune(c);
  jpeg_start_compress(&c, TRUE);
  // One row, reused: 100 CMYK pixels take 400 bytes. Bytes the writer skips keep the previous
  // row's values.
  std::vector<JSAMPLE> pixels(static_cast<std::size_t>(settings.width) *
                              static_cast<std::size_t>(c.input_components));
  for (int y = 0; y < settings.height; ++y) {
    row(y, pixels.data());
    JSAMPROW rows[1] = {pixels.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
}

}  // namespace

int Components(J_COLOR_SPACE space) { return space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3; }

std::vector<unsigned char> EncodeJpeg(const JpegSettings& settings, const JpegRowWriter& row) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  Compress(c, settings, row);
  jpeg_destroy_compress(&c);
  // libjpeg allocated this buffer with malloc, and destroying the compressor does not free it.
  std::vector<unsigned char> stream(out, out + size);
  std::free(out);
  return stream;
}

// The caller keeps ownership of out and must close it.
void EncodeJpeg(const JpegSettings& settings, const JpegRowWriter& row, std::FILE* out) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  Compress(c, settings, row);
  jpeg_destroy_compress(&c);
}

}  // namespace gvtest
