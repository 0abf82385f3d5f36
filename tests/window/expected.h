// What the window should show, worked out independently of the program: the photo decoded by
// libjpeg itself (or by djpeg, quantised), and its gray rendition by the rule written out here
// once more.
#pragma once

#include <filesystem>

#include "tests/window/harness.h"

namespace gvtest {

// The JPEG file decoded as the program decodes it: islow DCT, fancy upsampling.
Picture DecodeJpeg(const std::filesystem::path& path);

// Each pixel v = (3 * blue + 6 * green + red) / 10, shown as RGB(v, v, v).
Picture GrayRendition(const Picture& photo);

// The message code libjpeg stops with when reading the file's header, or 0 if it reads.
int JpegHeaderError(const std::filesystem::path& path);

// The top-left width x height pixels of the tiles picture (tests/support/tiles_jpeg.cpp) before
// its encoding: 64-pixel squares of one colour each.
Picture TilesCorner(int width, int height);

// The shipped photo and its rendition, decoded once per test program.
const Picture& Photo();
const Picture& PhotoGray();

// The shipped photo as the decoder quantises it for a screen of 8 bits or fewer (256 colours,
// Floyd-Steinberg dither), as djpeg wrote it when the tests were built, and its rendition: the
// grays of those colours.
const Picture& QuantisedPhoto();
const Picture& QuantisedPhotoGray();

}  // namespace gvtest
