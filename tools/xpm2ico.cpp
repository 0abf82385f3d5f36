// Turns the 32 x 32 XPM window icon into a Windows icon file of one 16-colour image.
//
//   gv_xpm2ico IN.xpm OUT.ico
//
// The file is an ICONDIR with one ICONDIRENTRY, then the image: a BITMAPINFOHEADER of twice
// the icon's height, a 16-entry palette, the 4-bit colour (XOR) bitmap and the 1-bit AND mask,
// both bottom-up with rows padded to four bytes. An icon of at most 16 colours keeps them
// exactly; one of more takes the nearest of the 16 standard VGA colours for each. Transparent
// ("None") pixels are colour 0 with their mask bit set, which Windows shows as the background.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pixels/xpm.h"

namespace {

constexpr int kSize = 32;

// Black, maroon, green, olive, navy, purple, teal, silver, gray, red, lime, yellow, blue,
// fuchsia, aqua, white: the VGA palette, in the order Windows gives it.
constexpr std::array<std::uint32_t, 16> kVga = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

bool Opaque(std::uint32_t argb) { return (argb >> 24) != 0; }

int Distance(std::uint32_t a, std::uint32_t b) {
  int sum = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}

// The 16 palette colours (0xRRGGBB) and each pixel's index into them.
struct Indexed {
  std::array<std::uint32_t, 16> palette{};
  std::vector<std::uint8_t> index;
};

Indexed ToSixteenColours(const gv::Icon& icon) {
  std::vector<std::uint32_t> colours;
  for (const std::uint32_t argb : icon.argb)
    if (Opaque(argb) && std::find(colours.begin(), colours.end(), argb & 0xFFFFFF) == colours.end())
      colours.push_back(argb & 0xFFFFFF);
  Indexed out;
  if (colours.size() <= out.palette.size())
    std::copy(colours.begin(), colours.end(), out.palette.begin());
  else
    out.palette = kVga;
  for (const std::uint32_t argb : icon.argb) {
    std::size_t best = 0;
    if (Opaque(argb))
      for (std::size_t i = 1; i < out.palette.size(); ++i)
        if (Distance(argb, out.palette[i]) < Distance(argb, out.palette[best])) best = i;
    out.index.push_back(static_cast<std::uint8_t>(best));
  }
  return out;
}

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::vector<std::uint8_t> IconFile(const gv::Icon& icon) {
  const Indexed image = ToSixteenColours(icon);
  constexpr std::uint32_t kHeader = 40, kPalette = 16 * 4;
  constexpr std::uint32_t kXorRow = kSize / 2, kAndRow = kSize / 8;  // both already multiples of 4
  constexpr std::uint32_t kImage = kHeader + kPalette + (kXorRow + kAndRow) * kSize;
  constexpr std::uint32_t kDirectory = 6 + 16;

  std::vector<std::uint8_t> out;
  // ICONDIR: reserved, type 1 (icon), one image.
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  // ICONDIRENTRY: width, height, colours, reserved, planes, bits a pixel, size, offset.
  out.insert(out.end(), {kSize, kSize, 16, 0});
  Put16(out, 1);
  Put16(out, 4);
  Put32(out, kImage);
  Put32(out, kDirectory);
  // BITMAPINFOHEADER: the height counts the XOR bitmap and the AND mask together.
  Put32(out, kHeader);
  Put32(out, kSize);
  Put32(out, 2 * kSize);
  Put16(out, 1);
  Put16(out, 4);
  Put32(out, 0);  // BI_RGB
  Put32(out, (kXorRow + kAndRow) * kSize);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 16);
  Put32(out, 0);
  for (const std::uint32_t rgb : image.palette)  // RGBQUAD: blue, green, red, 0
    out.insert(out.end(), {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                           static_cast<std::uint8_t>(rgb >> 16), 0});
  const auto at = [](int x, int y) { return static_cast<std::size_t>(y * kSize + x); };
  for (int y = kSize - 1; y >= 0; --y)
    for (int x = 0; x < kSize; x += 2)
      out.push_back(static_cast<std::uint8_t>(image.index[at(x, y)] << 4 | image.index[at(x + 1, y)]));
  for (int y = kSize - 1; y >= 0; --y)
    for (int x = 0; x < kSize; x += 8) {
      unsigned bits = 0;
      for (int i = 0; i < 8; ++i)
        if (!Opaque(icon.argb[at(x + i, y)])) bits |= 0x80u >> i;
      out.push_back(static_cast<std::uint8_t>(bits));
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gv_xpm2ico IN.xpm OUT.ico\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot open ") + argv[1]);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const gv::Icon icon = gv::ReadXpm(text);
    if (icon.width != kSize || icon.height != kSize)
      throw std::runtime_error("the icon is " + std::to_string(icon.width) + " x " +
                               std::to_string(icon.height) + ", not 32 x 32");
    const std::vector<std::uint8_t> file = IconFile(icon);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gv_xpm2ico: %s: %s\n", argv[1], e.what());
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
