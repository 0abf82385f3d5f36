// Fonts of fixed metrics, which follow the pixel size.
#include <string_view>
#include <vector>

#include "platform/backends/headless/backend.h"

namespace gv::headless {

namespace {

// Rounds up, for a not negative and b positive: 30 over 11 is 40 / 11 = 3, while 110 over 11 stays
// 10.
int CeilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

FontFace::FontFace(int pixelSize)
    : ascent_(CeilDiv(10 * pixelSize, 11)),
      descent_(CeilDiv(3 * pixelSize, 11)),
      advance_(CeilDiv(6 * pixelSize, 11)) {}

// A lead byte starts a character with its payload bits and each continuation byte shifts in six
// more: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9. A continuation byte with nothing before it
// stands as its own character.
std::vector<char32_t> CodePoints(std::string_view utf8) {
  std::vector<char32_t> out;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80 && !out.empty())
      out.back() = (out.back() << 6) | (byte & 0x3Fu);
    else if (byte >= 0xF0)
      out.push_back(byte & 0x07u);
    else if (byte >= 0xE0)
      out.push_back(byte & 0x0Fu);
    else if (byte >= 0xC0)
      out.push_back(byte & 0x1Fu);
    else
      out.push_back(byte);
  }
  return out;
}

int FontFace::TextWidth(std::string_view utf8) const {
  return static_cast<int>(CodePoints(utf8).size()) * advance_;
}

}  // namespace gv::headless
