// The JPEG graphic: header at load, one decode on first need, pixels as djpeg gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "picture/jpeg.h"
#include "platform/classes/resources.h"
#include "platform/graphics/graphics.h"
#include "tests/support/encode_jpeg.h"

namespace gv {
namespace {

using Bytes = std::vector<std::byte>;

// Copies the resource's bytes into a vector of its own, so that tests can cut the stream short or
// patch single bytes without touching the resource.
Bytes Photo() {
  const auto bytes = FindResourceBytes("PHOTOJPG");
  return Bytes(bytes.begin(), bytes.end());
}

// Wraps the stream in the form ReadData takes here, a four-byte length and then the bytes. An
// exception from ReadData passes through to the caller; the JpegErrors tests rely on that.
std::unique_ptr<TJPEGImage> Load(const Bytes& stream) {
  Bytes data;
  // The length goes lowest byte first: a stream of 8000 bytes (0x1F40) is preceded by 40 1F 00 00.
  for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<std::byte>(stream.size() >> shift));
  data.insert(data.end(), stream.begin(), stream.end());
  TBytesStream in(data);
  auto jpeg = std::make_unique<TJPEGImage>();
  jpeg->ReadData(in);
  return jpeg;
}

// A small synthetic picture encoded by libjpeg: gradients and a checker pattern, in the given
// colour space (JCS_RGB, JCS_GRAYSCALE or JCS_CMYK), sequential or progressive.
Bytes Encode(int width, int height, J_COLOR_SPACE space, bool progressive) {
  gvtest::JpegSettings settings;
  settings.width = width;
  settings.height = height;
  settings.space = space;
  // jpeg_simple_progression gives the encoder a progressive scan script; without this hook the
  // settings describe a sequential file.
  if (progressive) settings.tune = [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); };
  const int components = gvtest::Components(space);
  const std::vector<unsigned char> stream = gvtest::EncodeJpeg(settings, [&](int y, unsigned char* row) {
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < components; ++k) {
        // Squares of 4 x 4 pixels, alternately 0 and 60: x 4, y 0 gives 60, and x 4, y 4 gives 0
        // again.
        const int checker = ((x / 4 + y / 4) % 2) * 60;
        // The first component rises from left to right, the second from top to bottom, and later
        // ones are flat apart from the checker, which they get twice. The sum wraps at 256:
        // component 2 on a raised square is 140 + 60 + 60 = 260, stored as 4.
        const int v = k == 0 ? x * 255 / width : k == 1 ? y * 255 / height : (k * 70 + checker);
        *row++ = static_cast<unsigned char>((v + checker) % 256);
      }
  });
  const auto* begin = reinterpret_cast<const std::byte*>(stream.data());
  return Bytes(begin, begin + stream.size());
}

// Offset of the frame header's marker (FFC0 .. FFC2).
std::size_t FindFrame(const Bytes& jpeg) {
  // Comparing i + 1 with the size, rather than i with size - 1, keeps the second byte in range and
  // lets an empty vector fall through without wrapping below zero.
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == std::byte{0xFF} && (jpeg[i + 1] >= std::byte{0xC0} && jpeg[i + 1] <= std::byte{0xC2}))
      return i;
  // FAIL and the ASSERT macros return without a value, so a function with a result can only record
  // the failure and hand back a harmless offset.
  ADD_FAILURE() << "no frame header";
  return 0;
}

Bytes WithFrameSize(Bytes jpeg, unsigned width, unsigned height) {
  // Behind the two marker bytes come two of segment length and one of sample precision, so the
  // height starts at 5 and the width at 7, high byte first: 65000 is written FD E8. The vector is
  // taken by value, and the caller's stream stays as it was.
  const std::size_t sof = FindFrame(jpeg);
  jpeg[sof + 5] = static_cast<std::byte>(height >> 8);
  jpeg[sof + 6] = static_cast<std::byte>(height);
  jpeg[sof + 7] = static_cast<std::byte>(width >> 8);
  jpeg[sof + 8] = static_cast<std::byte>(width);
  return jpeg;
}

// What djpeg makes of the stream: width, height and RGB pixels, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  // Three bytes a pixel for gray pictures too, so that images from either source compare byte by
  // byte.
  std::vector<std::uint8_t> rgb;
};

// Writes the stream to a file, runs djpeg on it and parses the PPM or PGM that comes back through
// the pipe. Any failure returns an empty Image, whose zero width then fails ExpectSameImage. The
// name must be unique among the calls, or they would overwrite each other's files.
Image Djpeg(const Bytes& jpeg, const std::string& options, const std::string& name) {
  const std::string path = std::string(GV_TEST_TMP) + "/jpeg_" + name + ".jpg";
  // The unnamed ofstream is destroyed at the end of this statement, which flushes and closes the
  // file before djpeg opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
#ifdef _WIN32
  // cmd.exe quotes with double quotes; the pipe must not translate line ends.
  const std::string command =
      std::string("\"\"") + GV_DJPEG + "\" " + options + " -ppm \"" + path + "\" 2>NUL\"";
  FILE* pipe = _popen(command.c_str(), "rb");
#else
  const std::string command =
      std::string("'") + GV_DJPEG + "' " + options + " -ppm '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
#endif
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[65536];
  // Appended by count, since pixel data may contain zero bytes.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
#ifdef _WIN32
  _pclose(pipe);
#else
  // The exit status is not consulted, as djpeg also reports mere warnings through it, such as for
  // a stream that ends early; the output is judged instead.
  pclose(pipe);
#endif

  // P6 (colour) or P5 (gray), maximum 255, one whitespace byte before the pixels.
  Image image;
  char magic[3] = {};
  int maxval = 0;
  int header = 0;
  // %n stores how many characters were read and does not count towards the 4 conversions. For
  // "P6", "240 320" and "255" on lines of their own it gives 14, so the pixels begin at offset 15.
  if (std::sscanf(out.c_str(), "%2s %d %d %d%n", magic, &image.width, &image.height, &maxval, &header) != 4 ||
      maxval != 255)
    return {};
  const bool gray = std::string(magic) == "P5";
  const auto* p = reinterpret_cast<const std::uint8_t*>(out.data()) + header + 1;
  const std::size_t pixels = static_cast<std::size_t>(image.width * image.height);
  // Checked before any pixel is read: output that stops short counts as a failure, not as a
  // smaller picture.
  if (out.size() < static_cast<std::size_t>(header + 1) + pixels * (gray ? 1 : 3)) return {};
  for (std::size_t i = 0; i < pixels; ++i)
    for (int k = 0; k < 3; ++k) image.rgb.push_back(gray ? p[i] : p[3 * i + static_cast<std::size_t>(k)]);
  return image;
}

// The bitmap's pixels as RGB, rows from the top; an 8-bit bitmap through its colour table.
Image Pixels(const TBitmap& bitmap) {
  Image image{bitmap.Width(), bitmap.Height(), {}};
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      const auto i = static_cast<std::size_t>(x);
      if (bitmap.PixelFormat() == pf24bit) {
        // A 24-bit row holds blue, green, red; the indices run backwards to give red first.
        image.rgb.insert(image.rgb.end(), {row[3 * i + 2], row[3 * i + 1], row[3 * i]});
      } else {
        const PALETTEENTRY e = bitmap.Colors()[row[i]];
        image.rgb.insert(image.rgb.end(), {e.peRed, e.peGreen, e.peBlue});
      }
    }
  }
  return image;
}

// Stops at the first difference, so a wrong picture gives one message rather than thousands. With
// width 240, byte 725 is pixel 241: x 1, y 1, component 2, the blue. The ASSERTs leave only this
// function; the calling test goes on.
void ExpectSameImage(const Image& actual, const Image& expected) {
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  ASSERT_EQ(actual.rgb.size(), expected.rgb.size());
  for (std::size_t i = 0; i < actual.rgb.size(); ++i) {
    if (actual.rgb[i] != expected.rgb[i]) {
      const std::size_t pixel = i / 3;
      FAIL() << "first difference at x " << pixel % static_cast<std::size_t>(actual.width) << ", y "
             << pixel / static_cast<std::size_t>(actual.width) << ", component " << i % 3 << ": "
             << int{actual.rgb[i]} << " instead of " << int{expected.rgb[i]};
    }
  }
}

// The name labels the failure trace and also becomes part of the temporary file's name in Djpeg,
// so it must be fit for a path.
struct Stream {
  const char* name;
  Bytes bytes;
};

// The streams whose decode is compared with djpeg's.
std::vector<Stream> OracleStreams() {
  const Bytes photo = Photo();
  // The 17 x 13 picture is no multiple of 8 either way, so its right and bottom blocks are only
  // partly used. The cut stream needs a photo of at least 8000 bytes.
  return {
      {"photo", photo},
      {"cut_in_scan", Bytes(photo.begin(), photo.begin() + 8000)},
      {"gray", Encode(40, 24, JCS_GRAYSCALE, false)},
      {"progressive", Encode(64, 48, JCS_RGB, true)},
      {"odd_size", Encode(17, 13, JCS_RGB, false)},
  };
}

// Answers the display's depth for one test, as a screen would, and takes the answer away after
// it: the usual 24 bits again.
class JpegDisplay : public ::testing::Test {
 protected:
  void SetDepth(int bits) {
    depth = bits;
    // The lambda captures nothing and can still read depth because that is static; the source
    // therefore does not depend on the fixture object.
    SetDisplayDepthSource([] { return depth; });
  }
  // Runs even when the test body stops at a fatal assertion, so a changed depth cannot leak into
  // the next test.
  void TearDown() override { SetDisplayDepthSource(nullptr); }

 private:
  static inline int depth = 24;
};

TEST(JpegHeader, KnownAtLoadWithoutDecoding) {
  struct Case {
    const char* name;
    Bytes stream;
    int width, height;
    bool grayscale, progressive;
  };
  const Case cases[] = {
      {"photo", Photo(), 240, 320, false, false},
      {"gray", Encode(40, 24, JCS_GRAYSCALE, false), 40, 24, true, false},
      {"progressive", Encode(64, 48, JCS_RGB, true), 64, 48, false, true},
      {"progressive gray", Encode(33, 7, JCS_GRAYSCALE, true), 33, 7, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto jpeg = Load(c.stream);
    EXPECT_FALSE(jpeg->Empty());
    EXPECT_EQ(jpeg->Width(), c.width);
    EXPECT_EQ(jpeg->Height(), c.height);
    EXPECT_EQ(jpeg->Grayscale(), c.grayscale);
    EXPECT_EQ(jpeg->ProgressiveEncoding(), c.progressive);
    // Asked last, so a decode started by any of the getters above would show up as well as one at
    // load.
    EXPECT_EQ(jpeg->DecodeCount(), 0);
  }
}

TEST(JpegDecode, OnceWhicheverUseComesFirst) {
  for (const bool drawFirst : {true, false}) {
    SCOPED_TRACE(drawFirst ? "paint first" : "copy first");
    const auto jpeg = Load(Photo());
    // Larger than the 240 x 320 photo, which drawn at (10, 5) covers x 10 to 249 and y 5 to 324.
    // That leaves a white border to check.
    TMemorySurface surface(260, 330, clWhite);
    TCanvas canvas(surface);
    TBitmap copies[2];
    if (drawFirst) canvas.Draw(10, 5, jpeg.get());
    for (TBitmap& copy : copies) copy.Assign(*jpeg);
    for (int i = 0; i < 3; ++i) canvas.Draw(10, 5, jpeg.get());
    EXPECT_EQ(jpeg->DecodeCount(), 1);

    const TBitmap& kept = jpeg->Bitmap();
    EXPECT_EQ(jpeg->DecodeCount(), 1);
    // Shared pixels show that each copy came from the one kept bitmap, not from a decode of its
    // own.
    for (const TBitmap& copy : copies) EXPECT_TRUE(copy.SharesPixelsWith(kept));
    // Painted unscaled from the rect's top-left corner; nothing outside it.
    for (const auto& [x, y] : {std::pair{0, 0}, {239, 319}, {120, 200}}) {
      const auto row = kept.ScanLine(y);
      const auto i = static_cast<std::size_t>(3 * x);
      EXPECT_EQ(surface.Pixel(10 + x, 5 + y),
                std::uint32_t{row[i + 2]} << 16 | std::uint32_t{row[i + 1]} << 8 | row[i]);
    }
    // One pixel left of the picture's first column, and below it one pixel diagonally past its
    // last corner.
    EXPECT_EQ(surface.Pixel(9, 5), 0xFFFFFFu);
    EXPECT_EQ(surface.Pixel(250, 325), 0xFFFFFFu);
  }
}

TEST(JpegDecode, MatchesDjpegOnA24BitDisplay) {
  for (const Stream& s : OracleStreams()) {
    SCOPED_TRACE(s.name);
    const auto jpeg = Load(s.bytes);
    const TBitmap& bitmap = jpeg->Bitmap();  // a stream cut short decodes without an error
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    EXPECT_EQ(bitmap.Width(), jpeg->Width());
    EXPECT_EQ(bitmap.Height(), jpeg->Height());
    // The comparison is exact, so djpeg must use the same inverse DCT as the class; another method
    // would round some pixels differently.
    ExpectSameImage(Pixels(bitmap), Djpeg(s.bytes, "-dct int", s.name));
  }
}

TEST(JpegDecode, StreamCutInItsScanKeepsWhatItHas) {
  const Bytes photo = Photo();
  const auto whole = Load(photo);
  const auto cut = Load(Bytes(photo.begin(), photo.begin() + 8000));
  const TBitmap& a = whole->Bitmap();
  const TBitmap& b = cut->Bitmap();
  for (int y = 0; y < 16; ++y) {
    const auto ra = a.ScanLine(y);
    const auto rb = b.ScanLine(y);
    // Compares 3 * 240 bytes, the pixels themselves, and leaves out whatever padding a row may
    // have.
    EXPECT_TRUE(std::equal(ra.begin(), ra.begin() + 3 * 240, rb.begin())) << "row " << y;
  }
}

TEST_F(JpegDisplay, EightBitDisplayGivesAPaletteOfAtMost256) {
  SetDepth(8);
  // Counted before the inner block, whose end destroys the pictures and bitmaps made in it. The
  // same counts afterwards show that no bitmap or palette outlived its owner.
  const long bitmaps = LiveBitmaps();
  const long palettes = LivePalettes();
  {
    for (const Stream& s : OracleStreams()) {
      SCOPED_TRACE(s.name);
      const auto jpeg = Load(s.bytes);
      const TBitmap& bitmap = jpeg->Bitmap();
      EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
      ASSERT_NE(bitmap.Palette(), nullptr);
      EXPECT_GT(bitmap.Colors().size(), 0u);
      EXPECT_LE(bitmap.Colors().size(), 256u);

      // Widened to 24 bits, each pixel has its palette entry's colour.
      TBitmap wide;
      // A second bitmap is converted, because the one from Bitmap() is const and has to stay at 8
      // bits for the comparisons.
      wide.Assign(*jpeg);
      wide.SetPixelFormat(pf24bit);
      ExpectSameImage(Pixels(wide), Pixels(bitmap));
      // The decoder's colour table in the right component order: as djpeg quantises.
      ExpectSameImage(Pixels(bitmap),
                      Djpeg(s.bytes, "-dct int -rgb -colors 256", std::string(s.name) + "_8"));
    }
  }
  EXPECT_EQ(LiveBitmaps(), bitmaps);
  EXPECT_EQ(LivePalettes(), palettes);
}

TEST(JpegErrors, RejectedHeaderRaisesTheDecodersCode) {
  const Bytes photo = Photo();
  const std::size_t sof = FindFrame(photo);
  Bytes twelveBit = photo;
  // Offset 4 is the sample precision, right after the marker and the length.
  twelveBit[sof + 4] = std::byte{12};
  Bytes lossless = photo;
  lossless[sof + 1] = std::byte{0xC3};
  struct Case {
    const char* name;
    Bytes stream;
    int code;
  };
  // A frame header with three components takes 19 bytes: 2 of marker, 2 of length, 1 of precision,
  // 4 of size, 1 of count and 3 for each component. Cutting at sof + 19 thus leaves a complete
  // frame header with no scan behind it.
  const Case cases[] = {
      {"not a JPEG", Bytes(64, std::byte{0x47}), JERR_NO_SOI},
      {"cut before the frame header", Bytes(photo.begin(), photo.begin() + static_cast<std::ptrdiff_t>(sof)),
       JERR_NO_IMAGE},
      {"cut after the frame header",
       Bytes(photo.begin(), photo.begin() + static_cast<std::ptrdiff_t>(sof + 19)), JERR_SOF_NO_SOS},
      {"12-bit samples", twelveBit, JERR_BAD_PRECISION},
      {"lossless process", lossless, JERR_SOF_UNSUPPORTED},
      {"no lines", WithFrameSize(photo, 240, 0), JERR_EMPTY_IMAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The error has to come from loading alone; nothing here asks for pixels.
      Load(c.stream);
      ADD_FAILURE() << "no exception";
    } catch (const EJPEG& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(e.Message(), "JPEG error #" + std::to_string(c.code));
    }
  }
}

TEST(JpegErrors, DecodeErrorIsRememberedAndNotRepainted) {
  // A CMYK stream has a good header but no conversion to blue, green, red.
  const auto jpeg = Load(Encode(16, 16, JCS_CMYK, false));
  EXPECT_EQ(jpeg->Width(), 16);
  TMemorySurface surface(20, 20, clWhite);
  TCanvas canvas(surface);
  try {
    canvas.Draw(0, 0, jpeg.get());
    ADD_FAILURE() << "no exception";
  } catch (const EJPEG& e) {
    EXPECT_EQ(e.Message(), "JPEG error #" + std::to_string(JERR_CONVERSION_NOTIMPL));
  }
  // The first Draw reported the error; later ones return quietly and leave the surface white.
  EXPECT_NO_THROW(canvas.Draw(0, 0, jpeg.get()));
  EXPECT_EQ(surface.Pixel(0, 0), 0xFFFFFFu);
  // Unlike Draw, Assign raises the stored error every time, since its caller would otherwise be
  // left without a picture.
  for (int i = 0; i < 2; ++i) {
    TBitmap copy;
    try {
      copy.Assign(*jpeg);
      ADD_FAILURE() << "no exception";
    } catch (const EJPEG& e) {
      EXPECT_EQ(e.ErrorCode(), JERR_CONVERSION_NOTIMPL);
    }
  }
  // The failed attempt counts as the one decode, and neither the second Draw nor the two Assigns
  // tried again.
  EXPECT_EQ(jpeg->DecodeCount(), 1);
}

TEST_F(JpegDisplay, CmykFailsOnAnEightBitDisplayToo) {
  SetDepth(8);
  const auto jpeg = Load(Encode(16, 16, JCS_CMYK, false));
  EXPECT_THROW(jpeg->Bitmap(), EJPEG);
}

TEST(JpegErrors, PictureTooLargeIsOutOfMemory) {
  // Only the header is changed. 65000 is still within libjpeg's limit of 65500 a side, so loading
  // succeeds, but 24-bit pixels would need 65000 * 65000 * 3 bytes, over 12 GB.
  const auto jpeg = Load(WithFrameSize(Photo(), 65000, 65000));
  EXPECT_EQ(jpeg->Width(), 65000);
  EXPECT_THROW(jpeg->Bitmap(), EOutOfMemory);
  // The second call must fail alike without another attempt, which the count below confirms.
  EXPECT_THROW(jpeg->Bitmap(), EOutOfMemory);
  EXPECT_EQ(jpeg->DecodeCount(), 1);
}

TEST(JpegAssign, CopySharesPixelsUntilWritten) {
  const auto jpeg = Load(Photo());
  const TBitmap& kept = jpeg->Bitmap();
  const auto row0 = kept.ScanLine(0);
  // A real copy of the row, as row0 would show any change made to the kept pixels.
  const std::vector<std::uint8_t> before(row0.begin(), row0.end());

  TBitmap copy;
  copy.Assign(*jpeg);
  EXPECT_TRUE(copy.SharesPixelsWith(kept));
  // Writing through the non-const ScanLine is what separates the copy. XOR with 0xFF changes a
  // byte whatever its value, so the final comparison cannot pass or fail by chance.
  copy.ScanLine(0)[0] ^= 0xFF;
  EXPECT_FALSE(copy.SharesPixelsWith(kept));
  const auto after = kept.ScanLine(0);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin(), before.end()));
  EXPECT_NE(copy.ScanLine(0)[0], kept.ScanLine(0)[0]);
}

TEST(JpegAssign, OnlyBitmapsTakeTheJpeg) {
  const auto jpeg = Load(Photo());
  TJPEGImage other;
  EXPECT_THROW(other.Assign(*jpeg), EConvertError);
  // The assignment was refused without decoding the source first.
  EXPECT_EQ(jpeg->DecodeCount(), 0);
}

TEST(JpegEmpty, EmptyStreamDrawsNothingAndNeverDecodes) {
  const auto jpeg = Load({});
  EXPECT_TRUE(jpeg->Empty());
  TMemorySurface surface(4, 4, clWhite);
  TCanvas canvas(surface);
  canvas.Draw(0, 0, jpeg.get());
  // Calls the graphic's own Draw as well, so that both ways of painting are covered.
  jpeg->Draw(canvas, {0, 0, 4, 4});
  TBitmap copy;
  // Given a size first, so that being empty afterwards proves Assign cleared it.
  copy.SetSize(3, 3);
  copy.Assign(*jpeg);
  EXPECT_TRUE(copy.Empty());
  EXPECT_EQ(surface.Pixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(jpeg->DecodeCount(), 0);
}

}  // namespace
}  // namespace gv

namespace gv {
namespace {

// Inputs the fuzzers found, each kept as it was found.
std::vector<std::byte> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(chars.empty()) << path;
  const auto* begin = reinterpret_cast<const std::byte*>(chars.data());
  return {begin, begin + chars.size()};
}

// Adds nothing to the fixture; it gives these tests a suite name of their own while keeping
// SetDepth and the reset after each test.
class JpegFindings : public JpegDisplay {};

// An 11520 x 61442 gray header: on an 8-bit display, two-pass quantisation wanted a 2 GB
// whole-image buffer inside the decoder and ran for minutes. The decoder's memory is bounded
// now, so it fails at once with the decoder's own error. A 32-bit process may not even find
// room for the 700 MB of pixels, and then fails before the decoder starts.
TEST_F(JpegFindings, HugePictureOnAnEightBitDisplayFailsFast) {
  const auto record = ReadFile(std::string(GV_TEST_DATA) + "/huge_gray_quantised.rec");
  // The record goes through TPicture, which creates the graphic itself, so Load and its length
  // prefix are not used here.
  TPicture picture;
  TBytesStream stream(record);
  picture.ReadData(stream);
  // The cast to a reference throws if the picture made some other kind of graphic, which fails the
  // test at this point.
  auto& jpeg = dynamic_cast<TJPEGImage&>(*picture.Graphic());
  EXPECT_EQ(jpeg.Width(), 11520);
  EXPECT_EQ(jpeg.Height(), 61442);
  // The depth has to be set before Bitmap() starts the decode; loading reads only the header.
  SetDepth(8);
  try {
    (void)jpeg.Bitmap();
    ADD_FAILURE() << "decoded a 700 MB quantised picture";
  } catch (const EJPEG& e) {
    // libjpeg raises this code when its memory limit would force a buffer out to temporary storage
    // and it has none.
    EXPECT_EQ(e.ErrorCode(), JERR_NO_BACKING_STORE);
  } catch (const EOutOfMemory&) {
    EXPECT_EQ(sizeof(void*), 4u) << "a 64-bit process has room for the pixels";
  }
}

}  // namespace
}  // namespace gv
