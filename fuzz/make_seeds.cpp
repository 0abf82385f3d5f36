// Writes the fuzzers' seed pictures, made from the photo: the photo itself and re-encodings
// that reach other decoder paths (progressive, grayscale, 4:4:4, restart markers, arithmetic
// coding, CMYK), each as a picture record, plus the photo's record cut short at many points.
//
//   gv_make_seeds PHOTO.jpg OUTDIR
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/encode_jpeg.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Pixels {
  int width = 0, height = 0;
  Bytes rgb;
};

// The standard error handler ends the process on a fatal libjpeg error, so a photo that cannot be
// decoded never returns from here. Main has already written the photo record by then.
Pixels Decode(const Bytes& jpeg) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), jpeg.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  Pixels p{static_cast<int>(d.output_width), static_cast<int>(d.output_height), {}};
  // Rows are packed with no padding: a picture 10 wide and 4 high takes 120 bytes and row 2 starts
  // at byte 60. Encode finds its rows by the same sum.
  p.rgb.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row =
        &p.rgb[static_cast<std::size_t>(d.output_scanline) * static_cast<std::size_t>(p.width) * 3];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return p;
}

enum class Variant { Progressive, Grayscale, Full444, Restart, Arithmetic, Cmyk };

Bytes Encode(const Pixels& p, Variant v) {
  gvtest::JpegSettings settings;
  settings.width = p.width;
  settings.height = p.height;
  // The colour space fixes how many bytes the row callback below must write for a pixel: 1 for
  // grayscale, 4 for CMYK, 3 otherwise.
  settings.space = v == Variant::Grayscale ? JCS_GRAYSCALE : v == Variant::Cmyk ? JCS_CMYK : JCS_RGB;
  settings.quality = 68;
  settings.tune = [v](jpeg_compress_struct& c) {
    if (v == Variant::Progressive) jpeg_simple_progression(&c);
    // Component 0 at 1x1 is sampled as finely as the colour components, so no colour detail is
    // halved.
    if (v == Variant::Full444) c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    if (v == Variant::Restart) c.restart_interval = 1;
    if (v == Variant::Arithmetic) c.arith_code = TRUE;
  };
  return gvtest::EncodeJpeg(settings, [&p, v](int y, unsigned char* d) {
    const unsigned char* s = &p.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) * 3];
    for (int x = 0; x < p.width; ++x, s += 3) {
      // The weights add up to 10, so the result stays within a byte: 200, 100, 50 gives 1250 / 10
      // = 125.
      if (v == Variant::Grayscale) {
        *d++ = static_cast<unsigned char>((s[0] * 3 + s[1] * 6 + s[2]) / 10);
      } else if (v == Variant::Cmyk) {
        // Each ink is the complement of its colour and the fourth byte stays 0, so white becomes
        // 0, 0, 0, 0.
        for (int k = 0; k < 3; ++k) *d++ = static_cast<unsigned char>(255 - s[k]);
        *d++ = 0;
      } else {
        for (int k = 0; k < 3; ++k) *d++ = s[k];
      }
    }
  });
}

// Lays out a name length byte, the name, a 4-byte count with the low byte first, then the stream,
// which therefore starts at offset 15. A stream of 1000 bytes has the count E8 03 00 00, as
// TJPEGImage::ReadData expects.
Bytes Record(const Bytes& stream) {
  const std::string name = "TJPEGImage";
  Bytes r{static_cast<unsigned char>(name.size())};
  r.insert(r.end(), name.begin(), name.end());
  const auto n = static_cast<unsigned long>(stream.size());
  for (int shift = 0; shift < 32; shift += 8) r.push_back(static_cast<unsigned char>(n >> shift));
  r.insert(r.end(), stream.begin(), stream.end());
  return r;
}

// A failed open leaves the stream in a failed state, so the write does nothing and the result is
// false.
bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gv_make_seeds PHOTO.jpg OUTDIR\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const Bytes photo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as empty, so both cases end here.
  if (photo.empty()) {
    std::cerr << "gv_make_seeds: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::string dir = argv[2];
  bool ok = Write(dir + "/photo", Record(photo));
  const Pixels pixels = Decode(photo);
  const struct {
    const char* name;
    Variant variant;
  } variants[] = {
      {"progressive", Variant::Progressive}, {"grayscale", Variant::Grayscale},   {"444", Variant::Full444},
      {"restart", Variant::Restart},         {"arithmetic", Variant::Arithmetic}, {"cmyk", Variant::Cmyk}};
  // Write stands before ok in the condition, so one failure does not skip the pictures that
  // follow.
  for (const auto& v : variants) ok = Write(dir + "/" + v.name, Record(Encode(pixels, v.variant))) && ok;
  // The record cut short: in its name, its count, its header and all through its scan.
  const Bytes record = Record(photo);
  // Cut 5 keeps four letters of the name and cut 13 two of the four count bytes. The list counts
  // on a record of at least 620 bytes.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{13}, std::size_t{40},
                                std::size_t{200}, std::size_t{400}, std::size_t{620}})
    ok = Write(dir + "/cut" + std::to_string(cut),
               Bytes(record.begin(), record.begin() + static_cast<long>(cut))) &&
         ok;
  // Eleven evenly spaced cuts: a record of 12000 bytes is cut at 1000, 2000 and so on to 11000.
  for (int i = 1; i < 12; ++i) {
    const std::size_t cut = record.size() * static_cast<std::size_t>(i) / 12;
    ok = Write(dir + "/cut" + std::to_string(cut),
               Bytes(record.begin(), record.begin() + static_cast<long>(cut))) &&
         ok;
  }
  return ok ? 0 : 1;
}
