// Decoding a JPEG file with libjpeg itself, with the parameters the program gives it (islow DCT,
// fancy upsampling): what the tests expect the program to show, found apart from its code.
#pragma once

#include <filesystem>
#include <vector>

namespace gvtest {

struct DecodedJpeg {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bgr;  // rows top-down, blue, green, red
  int error = 0;                   // the message code libjpeg stopped with, or 0
};

// The whole picture, or with header_only the header alone (to see whether libjpeg reads it).
// A file that cannot be opened throws std::runtime_error.
DecodedJpeg DecodeJpegFile(const std::filesystem::path& path, bool header_only = false);

}  // namespace gvtest
