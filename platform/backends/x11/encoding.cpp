// Latin-1 and UTF-8: titles for window managers that read only STRING properties, and typed keys.
#include "platform/backends/x11/encoding.h"

namespace gv::x11 {

std::optional<std::string> Latin1FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead >= 0x01 && lead <= 0x7F) {
      out.push_back(static_cast<char>(lead));
      continue;
    }
    // U+0080 to U+00FF are the two-byte sequences led by C2 or C3; any other lead byte is
    // a longer character, an overlong form or not UTF-8 at all.
    if ((lead != 0xC2 && lead != 0xC3) || i + 1 == utf8.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(utf8[i + 1]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    out.push_back(static_cast<char>((lead & 0x03) << 6 | (next & 0x3F)));
    ++i;
  }
  return out;
}

std::string Utf8FromLatin1(std::string_view latin1) {
  std::string out;
  out.reserve(2 * latin1.size());
  for (const char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace gv::x11
