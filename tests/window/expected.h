// What the window should show, worked out independently of the program: the photo decoded by
// libjpeg itself (or by djpeg, quantised), and its gray rendition by the rule written out here
// once more.
#pragma once

#include <filesystem>

#include "tests/window/harness.h"

namespace gvtest {

// The layout at a measured text height. The stored layout was made where the form's font, MS
// Sans Serif at 11 pixels on a 96 dpi screen, measured 13 pixels (ascent + descent). On another
// screen the font is made for its dpi, its em dpi / 96 times 11 pixels, rounded as MulDiv
// rounds. Where it then measures m > 13 pixels, each control's bounds are the stored ones
// scaled by m / 13, rounded as MulDiv rounds (Scaled), and the client area is what the frame
// leaves inside the stored outer size, scaled by m / 13 and rounded down; where it measures 13
// or less the stored layout holds.
inline constexpr int kStoredTextHeight = 13;
inline constexpr int kStoredFontPixels = 11;

// Windows' MulDiv: the product over the divisor, halves rounded away from zero.
inline int MulDiv(int v, int m, int d) {
  const long long p = static_cast<long long>(v) * m;
  return static_cast<int>((p >= 0 ? p + d / 2 : p - d / 2) / d);
}

inline Rect Scaled(const Rect& r, int m) {
  return {MulDiv(r.x, m, kStoredTextHeight), MulDiv(r.y, m, kStoredTextHeight),
          MulDiv(r.width, m, kStoredTextHeight), MulDiv(r.height, m, kStoredTextHeight)};
}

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
