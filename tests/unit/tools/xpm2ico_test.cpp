// The Windows icon tool: the .ico it writes, read back field by field and pixel by pixel
// against the XPM as the program's own reader sees it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pixels/xpm.h"

namespace {

// A file that cannot be opened gives an empty string, since an iterator on a failed stream equals
// the end iterator at once. Binary mode keeps line-end bytes in the .ico as they are.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the tool on xpm; the .ico's bytes, empty when it failed.
std::vector<std::uint8_t> Convert(const std::string& xpm, const std::string& name, int* status = nullptr) {
  const std::string in = std::string(GV_TEST_TMP) + "/" + name + ".xpm";
  const std::string out = std::string(GV_TEST_TMP) + "/" + name + ".ico";
  // The temporary stream is closed at the end of this statement, so the file is complete on disk
  // before the tool starts.
  std::ofstream(in, std::ios::binary) << xpm;
  // Removes the result of an earlier run, which would otherwise be read back as if a failed
  // conversion had written it. A missing file is no error here.
  std::filesystem::remove(out);
  // The single quotes let the paths contain spaces, but not single quotes. The tool's error text
  // is thrown away; callers go by the status, where only zero or not zero matters.
  const int code = std::system(("'" GV_XPM2ICO "' '" + in + "' '" + out + "' 2>/dev/null").c_str());
  if (status != nullptr) *status = code;
  const std::string bytes = ReadText(out);
  return {bytes.begin(), bytes.end()};
}

// The one image of a 32 x 32, 16-colour icon file, its headers checked on the way.
struct IcoImage {
  std::array<std::uint32_t, 16> palette{};  // 0xRRGGBB
  std::vector<int> index;                   // rows top-down
  std::vector<bool> masked;
};

unsigned U16(const std::vector<std::uint8_t>& f, std::size_t at) {
  // Low byte first: bytes 28 01 give 0x0128. at() throws on an offset past the end instead of
  // reading there.
  return unsigned{f.at(at)} | unsigned{f.at(at + 1)} << 8;
}
std::uint32_t U32(const std::vector<std::uint8_t>& f, std::size_t at) {
  return U16(f, at) | U16(f, at + 2) << 16;
}

IcoImage ReadIco(const std::vector<std::uint8_t>& f) {
  // The image starts after a 6-byte file header and one 16-byte entry. It has a 40-byte header and
  // 16 palette entries of 4 bytes, so pixels begin at 126. At two pixels a byte they take 32 * 16
  // = 512 bytes, which puts the mask at 638, and its 32 rows of 4 bytes end the file at 766.
  constexpr std::size_t kImage = 22, kPixels = kImage + 40 + 64, kMask = kPixels + 32 * 16;
  EXPECT_EQ(f.size(), kMask + 32 * 4);
  struct Field {
    std::size_t at;
    int bytes;
    std::uint32_t value;
    const char* what;
  };
  // The height in the image header counts the colour rows and the mask rows together, hence 64
  // there but 32 in the entry.
  const Field fields[] = {
      {0, 2, 0, "reserved"},
      {2, 2, 1, "type: icon"},
      {4, 2, 1, "images"},
      {6, 1, 32, "entry width"},
      {7, 1, 32, "entry height"},
      {8, 1, 16, "entry colours"},
      {9, 1, 0, "entry reserved"},
      {10, 2, 1, "entry planes"},
      {12, 2, 4, "entry bits a pixel"},
      {14, 4, static_cast<std::uint32_t>(f.size() - kImage), "entry bytes"},
      {18, 4, kImage, "entry offset"},
      {kImage, 4, 40, "header size"},
      {kImage + 4, 4, 32, "width"},
      {kImage + 8, 4, 64, "height: colour and mask"},
      {kImage + 12, 2, 1, "planes"},
      {kImage + 14, 2, 4, "bits a pixel"},
      {kImage + 16, 4, 0, "compression"},
  };
  IcoImage image;
  // The EXPECT above does not stop the function, and the reads below index without a bounds check.
  // An image with no pixels is returned instead, which callers detect by the size of index.
  if (f.size() != kMask + 32 * 4) return image;
  for (const Field& field : fields) {
    const std::uint32_t v = field.bytes == 1   ? f[field.at]
                            : field.bytes == 2 ? U16(f, field.at)
                                               : U32(f, field.at);
    EXPECT_EQ(v, field.value) << field.what;
  }
  for (std::size_t i = 0; i < 16; ++i) {
    const std::size_t q = kImage + 40 + 4 * i;  // RGBQUAD
    // A palette entry is stored as blue, green, red and an unused byte, so 00 00 80 00 becomes
    // 0x800000.
    image.palette[i] = std::uint32_t{f[q + 2]} << 16 | std::uint32_t{f[q + 1]} << 8 | f[q];
  }
  for (int y = 0; y < 32; ++y) {
    // The file starts with the bottom row, so y = 0 is read from stored row 31.
    const auto row = static_cast<std::size_t>(31 - y);  // bottom-up
    for (int x = 0; x < 32; ++x) {
      const auto ux = static_cast<std::size_t>(x);
      const std::uint8_t pair = f[kPixels + row * 16 + ux / 2];
      // The left pixel of a pair is in the high half of the byte: 0x4B is colour 4 followed by
      // colour 11.
      image.index.push_back(x % 2 == 0 ? pair >> 4 : pair & 0xF);
      // The highest bit is the leftmost pixel: x = 10 is bit 5 of byte 1 in its row.
      image.masked.push_back(((f[kMask + row * 4 + ux / 8] >> (7 - ux % 8)) & 1) != 0);
    }
  }
  return image;
}

// An icon of at most 16 colours keeps each exactly; transparent pixels are masked, colour 0.
TEST(Xpm2Ico, MainIconKeepsItsColoursAndTransparency) {
  const std::string text = ReadText(GV_MAINICON_XPM);
  const gv::Icon xpm = gv::ReadXpm(text);
  ASSERT_EQ(xpm.width, 32);
  const IcoImage ico = ReadIco(Convert(text, "mainicon"));
  // Both lists run row by row from the top, so with equal sizes one index i means the same pixel
  // in each.
  ASSERT_EQ(ico.index.size(), xpm.argb.size());
  int transparent = 0;
  for (std::size_t i = 0; i < xpm.argb.size(); ++i) {
    // The top byte of an ARGB value is its alpha; zero means transparent.
    const bool opaque = (xpm.argb[i] >> 24) != 0;
    transparent += opaque ? 0 : 1;
    EXPECT_EQ(ico.masked[i], !opaque) << "pixel " << i;
    if (opaque) {
      EXPECT_EQ(ico.palette[static_cast<std::size_t>(ico.index[i])], xpm.argb[i] & 0xFFFFFF) << "pixel " << i;
    } else {
      EXPECT_EQ(ico.index[i], 0) << "pixel " << i;
    }
  }
  // Without a transparent pixel the mask checks above would have nothing to show.
  EXPECT_GT(transparent, 0) << "the icon has a transparent background";
}

// An icon of more colours takes the VGA palette, each pixel its nearest colour.
TEST(Xpm2Ico, MoreThanSixteenColoursTakeTheNearestVgaColour) {
  const std::array<std::uint32_t, 16> vga = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                             0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                             0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  struct Case {
    const char* colour;
    std::uint32_t nearest;
  };
  // Seventeen colours, one more than the palette can hold, so exact colours are impossible.
  // #E00000 is 31 away from 0xFF0000 in red but 96 from 0x800000, so it takes the brighter red.
  const Case cases[] = {
      {"#101010", 0x000000}, {"#7A0505", 0x800000}, {"#007800", 0x008000}, {"#807800", 0x808000},
      {"#000078", 0x000080}, {"#780080", 0x800080}, {"#00807A", 0x008080}, {"#C8C8C8", 0xC0C0C0},
      {"#787878", 0x808080}, {"#FE0202", 0xFF0000}, {"#E00000", 0xFF0000}, {"#00F000", 0x00FF00},
      {"#F0F000", 0xFFFF00}, {"#0000F0", 0x0000FF}, {"#F000F0", 0xFF00FF}, {"#00F0F0", 0x00FFFF},
      {"#F0F0F0", 0xFFFFFF},
  };
  // Row y shows colour y % 17, or nothing on rows past the last of them.
  std::string xpm = "/* XPM */\nstatic char *many[] = {\n\"32 32 18 1\",\n\"  c None\",\n";
  const std::string keys = "abcdefghijklmnopq";
  // Key k stands for case k. With the space for None that makes the 18 colours announced in the
  // XPM header.
  for (std::size_t k = 0; k < std::size(cases); ++k)
    xpm += "\"" + keys.substr(k, 1) + " c " + cases[k].colour + "\",\n";
  // Each row is a single colour, and the cases start over after row 16: row 20 shows case 20 % 17
  // = 3.
  for (std::size_t y = 0; y < 32; ++y)
    xpm += "\"" + std::string(32, y < 2 * std::size(cases) - 2 ? keys[y % std::size(cases)] : ' ') + "\",\n";
  xpm += "};\n";

  const IcoImage ico = ReadIco(Convert(xpm, "many"));
  ASSERT_EQ(ico.index.size(), 32u * 32u);
  EXPECT_EQ(ico.palette, vga);
  for (std::size_t y = 0; y < 32; ++y) {
    const bool shown = y < 2 * std::size(cases) - 2;
    // One pixel is enough for a row of one colour; column 5 is taken, so row 2 is checked at index
    // 69.
    const std::size_t i = 32 * y + 5;
    EXPECT_EQ(ico.masked[i], !shown) << "row " << y;
    if (shown) {
      // Colours are compared, not palette numbers, so a failure means the wrong colour was chosen.
      EXPECT_EQ(vga[static_cast<std::size_t>(ico.index[i])], cases[y % std::size(cases)].nearest)
          << cases[y % std::size(cases)].colour;
    }
  }
}

TEST(Xpm2Ico, RefusesWhatIsNotA32By32Icon) {
  // A well-formed XPM of the wrong size; the next one has the right size in its header, but a
  // colour that is not a hex value and no pixel rows.
  const std::string small = "static char *s[] = {\"2 1 1 1\", \"a c #FF0000\", \"aa\"};";
  const std::string broken = "static char *s[] = {\"32 32 1 1\", \"a c red\"};";
  for (const std::string& xpm : {small, broken}) {
    int status = 0;
    // Both signs of refusal are needed: no output left behind and a status other than zero. status
    // starts at zero, so it has to be set by the run to pass.
    EXPECT_TRUE(Convert(xpm, "refused", &status).empty()) << xpm;
    EXPECT_NE(status, 0) << xpm;
  }
}

}  // namespace
