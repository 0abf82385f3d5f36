/*
 * Builds reference pictures for the window tests from a JPEG file, a PPM file or plain arithmetic.
 * JPEG input passes through DecodeFile, which owns the file handle, to Decode, which turns a
 * libjpeg error into a code; DecodeJpeg throws on that code, while JpegHeaderError hands it back.
 * GrayRendition then derives the gray pictures from the colour ones. The shipped pictures are
 * function-local statics, loaded on first use and returned by reference from then on.
 */
#include "tests/window/expected.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace gvtest {
namespace {

// pub must stay the first member: OnError casts libjpeg's pointer to it back to the whole struct.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so control jumps back to the setjmp in Decode.
void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// Drops warnings as well as trace messages, so data that libjpeg can recover from still counts as
// decoded.
void Quiet(j_common_ptr, int) {}

// With error nonzero the other fields may be partly filled; after a header-only read they stay
// zero and empty.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bgr;
  int error = 0;
};

// Everything libjpeg touches lives in this one function with trivial locals, so the longjmp
// of an error crosses no destructor.
void Decode(std::FILE* file, bool header_only, Decoded& out) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = Quiet;
  if (setjmp(err.jump) != 0) {
    out.error = err.pub.msg_code;
    jpeg_destroy_decompress(&cinfo);
    return;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  if (!header_only) {
    // These settings go between the two calls because jpeg_read_header sets the defaults and
    // jpeg_start_decompress fixes the choice.
    cinfo.out_color_space = JCS_EXT_BGR;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    const std::size_t stride = static_cast<std::size_t>(out.width) * 3;
    out.bgr.resize(stride * static_cast<std::size_t>(out.height));
    while (cinfo.output_scanline < cinfo.output_height) {
      // jpeg_read_scanlines advances output_scanline, which moves the row pointer and ends the
      // loop.
      JSAMPROW row = out.bgr.data() + stride * cinfo.output_scanline;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
}

Decoded DecodeFile(const std::filesystem::path& path, bool header_only) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
  Decoded d;
  Decode(file, header_only, d);
  std::fclose(file);
  return d;
}

}  // namespace

Picture DecodeJpeg(const std::filesystem::path& path) {
  const Decoded d = DecodeFile(path, false);
  if (d.error != 0) throw std::runtime_error("libjpeg rejects " + path.string());
  Picture p(d.width, d.height);
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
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
      // The weights add up to 10, so white stays 255, and the division truncates. Red 100, green
      // 50, blue 200 gives (600 + 300 + 100) / 10 = 100.
      const auto v = static_cast<std::uint8_t>((3u * c.b + 6u * c.g + c.r) / 10u);
      g.At(x, y) = {v, v, v};
    }
  }
  return g;
}

int JpegHeaderError(const std::filesystem::path& path) { return DecodeFile(path, true).error; }

const Picture& Photo() {
  // If decoding throws, the static stays uninitialised and the next call tries again.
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
  // Skipping all whitespace here would be wrong, since a first pixel byte may itself equal a
  // whitespace character.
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
      // Pixel (130, 70) lies in tile i = 2, j = 1: red 100, green 70, blue 300 % 256 = 44.
      const int i = x / 64, j = y / 64;
      p.At(x, y) = {static_cast<std::uint8_t>((40 * i + 20) % 256),
                    static_cast<std::uint8_t>((60 * j + 10) % 256),
                    static_cast<std::uint8_t>((90 * (i + j) + 30) % 256)};
    }
  }
  return p;
}

}  // namespace gvtest
