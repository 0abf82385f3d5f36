// Encoding pictures with libjpeg, for tests and for the fuzzers' seeds. A fatal libjpeg error
// prints its message and ends the process, which is all a test's tool needs.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace gvtest {

struct JpegSettings {
  int width = 0;
  int height = 0;
  J_COLOR_SPACE space = JCS_RGB;  // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
  int quality = 75;               // libjpeg's own default
  // Anything else, set after the defaults and the quality: progression, sampling factors,
  // restart markers, arithmetic coding.
  std::function<void(jpeg_compress_struct&)> tune;
};

// Bytes a pixel in space: 1 for JCS_GRAYSCALE, 4 for JCS_CMYK, else 3.
int Components(J_COLOR_SPACE space);

// Fills row y of the picture, width * Components(space) bytes, components in space's order.
using JpegRowWriter = std::function<void(int y, unsigned char* row)>;

// The JPEG stream in memory.
std::vector<unsigned char> EncodeJpeg(const JpegSettings& settings, const JpegRowWriter& row);
// The JPEG stream written to out as it is made, one row at a time: no picture in memory.
void EncodeJpeg(const JpegSettings& settings, const JpegRowWriter& row, std::FILE* out);

}  // namespace gvtest
