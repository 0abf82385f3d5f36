// The XPM reader: the C source's strings, the header, the colours, then the pixels.
#include "platform/pixels/xpm.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/classes/classes.h"

namespace gv {

namespace {

[[noreturn]] void Malformed(const std::string& what) { throw EReadError("Invalid icon: " + what); }

// The string literals of the C source in order, comments skipped.
std::vector<std::string_view> Strings(std::string_view text) {
  // The views point into text instead of copying it, and so do the words and colour keys cut from
  // them later; text has to stay alive until ReadXpm returns. The finished Icon holds no views.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    // A literal is consumed whole below, so these two characters inside a pixel row stay pixels.
    // The search for the end starts at i + 2, so that the star of the opener cannot also serve as
    // the star of the closer.
    if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) Malformed("unterminated comment");
      i = end + 2;
    } else if (text[i] == '"') {
      const std::size_t end = text.find('"', i + 1);
      if (end == std::string_view::npos) Malformed("unterminated string");
      out.push_back(text.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      ++i;
    }
  }
  return out;
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    // Blanks at the end of s leave start equal to i; the test keeps them from adding an empty
    // word.
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

int Number(std::string_view word) {
  int v = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  // The whole word must be digits: "16x" stops early at the x, an overflowing number sets ec, and
  // "-1" parses but is refused for its sign.
  if (ec != std::errc() || end != word.data() + word.size() || v < 0)
    Malformed("bad number '" + std::string(word) + "'");
  return v;
}

std::uint32_t Color(std::string_view value) {
  // Zero has alpha 0, while "#000000" comes out as 0xFF000000, so transparent and black stay
  // distinct.
  if (value == "None" || value == "none") return 0;
  std::uint32_t rgb = 0;
  if (value.size() != 7 || value[0] != '#' ||
      std::from_chars(value.data() + 1, value.data() + 7, rgb, 16).ptr != value.data() + 7)
    Malformed("colour '" + std::string(value) + "' is not #RRGGBB or None");
  return 0xFF000000u | rgb;
}

// A pixel's one or two characters as one number, the key of the colour table: the first
// character in the high byte, so that the keys sorted are grouped by it.
std::uint16_t Code(const char* chars, std::size_t cpp) {
  const unsigned first = static_cast<unsigned char>(chars[0]);
  const unsigned second = cpp > 1 ? static_cast<unsigned char>(chars[1]) : 0u;
  return static_cast<std::uint16_t>(first << 8u | second);
}

}  // namespace

Icon ReadXpm(std::string_view text) {
  const std::vector<std::string_view> strings = Strings(text);
  if (strings.empty()) Malformed("no header");
  const std::vector<std::string_view> header = Words(strings[0]);
  if (header.size() < 4) Malformed("header needs width, height, colours and characters per pixel");
  Icon icon;
  icon.width = Number(header[0]);
  icon.height = Number(header[1]);
  const int colors = Number(header[2]);
  const int cpp = Number(header[3]);
  if (cpp < 1 || cpp > 2) Malformed("one or two characters per pixel");
  if (icon.width == 0 || icon.height == 0 || icon.width > 1024 || icon.height > 1024)
    Malformed("size out of range");
  const auto ucpp = static_cast<std::size_t>(cpp);
  const auto ucolors = static_cast<std::size_t>(colors);
  const auto uwidth = static_cast<std::size_t>(icon.width);
  const auto uheight = static_cast<std::size_t>(icon.height);
  if (strings.size() < 1 + ucolors + uheight) Malformed("too few lines");

  // The colours by their code, sorted: looked up once a pixel, so kept flat rather than in a tree.
  std::vector<std::pair<std::uint16_t, std::uint32_t>> table;
  table.reserve(std::min<std::size_t>(ucolors, 1u << 16));
  for (std::size_t i = 1; i <= ucolors; ++i) {
    const std::string_view line = strings[i];
    if (line.size() < ucpp) Malformed("short colour line");
    const std::vector<std::string_view> rest = Words(line.substr(ucpp));
    if (rest.size() < 2 || rest[0] != "c") Malformed("colour line without key c");
    table.emplace_back(Code(line.data(), ucpp), Color(rest[1]));
  }
  // Latest first, so that of equal codes the one kept is the last defined.
  std::reverse(table.begin(), table.end());
  std::stable_sort(table.begin(), table.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  table.erase(std::unique(table.begin(), table.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              table.end());
  // Where the keys of each first character begin in the table, and the next one's begin.
  std::array<std::uint32_t, 257> group{};
  for (const auto& [code, color] : table) ++group[(code >> 8) + 1u];
  for (std::size_t c = 1; c < group.size(); ++c) group[c] += group[c - 1];

  icon.argb.resize(uwidth * uheight);
  std::uint32_t* out = icon.argb.data();
  for (std::size_t y = 0; y < uheight; ++y) {
    const std::string_view row = strings[1 + ucolors + y];
    if (row.size() != uwidth * ucpp) Malformed("row " + std::to_string(y) + " has the wrong length");
    for (std::size_t x = 0; x < uwidth; ++x) {
      const std::uint16_t code = Code(row.data() + x * ucpp, ucpp);
      std::uint32_t at = group[code >> 8];
      const std::uint32_t end = group[(code >> 8) + 1u];
      while (at < end && table[at].first != code) ++at;
      if (at == end) Malformed("row " + std::to_string(y) + " uses an undefined colour");
      *out++ = table[at].second;
    }
  }
  return icon;
}

}  // namespace gv
