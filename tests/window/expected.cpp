/*
 * Produces the reference pictures that screen contents are compared with: pixels come from a
 * decoded JPEG, a PPM file or a formula, and one gray rule turns either photo into its rendition.
 * The photo accessors each hold their picture in a function-local static, so the first call does
 * the work and later calls return the same object. A photo file that cannot be read makes that
 * first call throw, and the next call tries again.
 */
#include "tests/window/expected.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/decode_jpeg.h"

namespace gvtest {

Picture DecodeJpeg(const std::filesystem::path& path) {
  const DecodedJpeg d = DecodeJpegFile(path);
  if (d.error != 0) throw std::runtime_error("libjpeg rejects " + path.string());
  Picture p(d.width, d.height);
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      // Rows are packed without padding, three bytes a pixel, blue first: in a picture 640 wide,
      // pixel (2,1) starts at byte (640 + 2) * 3 = 1926.
      const unsigned char* s = &d.bgr[(static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width) +
                                       static_cast<std::size_t>(x)) *
                                      3];
      p.At(x, y) = {s[2], s[1], s[0]};
    }
  }
  return p;
}

Picture GrayRendition(const Picture& photo) {
  Picture g(photo.Width(), photo.Height());
  for (int y = 0; y < photo.Height(); ++y) {
    for (int x = 0; x < photo.Width(); ++x) {
      const Rgb c = photo.At(x, y);
      // The weights add up to 10, so white gives 2550 / 10 = 255 and the cast loses nothing. The
      // division rounds down: pure red gives 255 / 10 = 25.
      const auto v = static_cast<std::uint8_t>((3u * c.b + 6u * c.g + c.r) / 10u);
      g.At(x, y) = {v, v, v};
    }
  }
  return g;
}

int JpegHeaderError(const std::filesystem::path& path) { return DecodeJpegFile(path, true).error; }

const Picture& Photo() {
  static const Picture photo = DecodeJpeg(GV_PHOTO_JPG);
  return photo;
}

const Picture& PhotoGray() {
  static const Picture gray = GrayRendition(Photo());
  return gray;
}

namespace {

// A binary PPM (P6) of 8-bit channels, as djpeg writes it.
Picture ReadPpm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();  // the one whitespace byte before the pixels
  if (!in || magic != "P6" || maxval != 255 || width <= 0 || height <= 0)
    throw std::runtime_error("not a PPM of 8-bit channels: " + path.string());
  Picture p(width, height);
  std::vector<char> row(3 * static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    if (!in.read(row.data(), static_cast<std::streamsize>(row.size())))
      throw std::runtime_error("PPM cut short: " + path.string());
    for (int x = 0; x < width; ++x) {
      const auto* s = reinterpret_cast<const std::uint8_t*>(&row[3 * static_cast<std::size_t>(x)]);
      p.At(x, y) = {s[0], s[1], s[2]};
    }
  }
  return p;
}

}  // namespace

const Picture& QuantisedPhoto() {
  static const Picture photo = ReadPpm(GV_PHOTO_QUANTISED_PPM);
  return photo;
}

const Picture& QuantisedPhotoGray() {
  static const Picture gray = GrayRendition(QuantisedPhoto());
  return gray;
}

Picture TilesCorner(int width, int height) {
  Picture p(width, height);
  for (int y = 0; y < p.Height(); ++y) {
    for (int x = 0; x < p.Width(); ++x) {
      const int i = x / 64, j = y / 64;
      // At x = 192, y = 0, i is 3 and j is 0: red 140, green 10, blue 300 % 256 = 44.
      p.At(x, y) = {static_cast<std::uint8_t>((40 * i + 20) % 256),
                    static_cast<std::uint8_t>((60 * j + 10) % 256),
                    static_cast<std::uint8_t>((90 * (i + j) + 30) % 256)};
    }
  }
  return p;
}

}  // namespace gvtest
