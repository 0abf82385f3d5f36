// The icon reader: the shipped icon, the subset it reads, and what it rejects.
#include "platform/pixels/xpm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/classes/classes.h"

namespace gv {
namespace {

TEST(Xpm, ReadsTwoCharactersPerPixelAndTransparency) {
  const Icon icon = ReadXpm(R"(/* XPM */
static char *i[] = {
/* a comment with "quotes" in it */
"3 2 3 2",
".. c None",
"ab c #FF8000",
"z  c #000000",
"..abz ",
"z ab.."};)");
  EXPECT_EQ(icon.width, 3);
  EXPECT_EQ(icon.height, 2);
  EXPECT_EQ(icon.argb, (std::vector<std::uint32_t>{0, 0xFFFF8000, 0xFF000000, 0xFF000000, 0xFFFF8000, 0}));
}

TEST(Xpm, RejectsMalformedText) {
  const char* const cases[] = {
      "",                                       // no strings at all
      R"("2 1 1")",                             // header without characters per pixel
      R"("2 1 1 3" "abc c #000000" "abcabc")",  // three characters per pixel
      R"("2 1 1 1" "a c #000000")",             // no pixel rows
      R"("2 1 1 1" "a c #000000" "aaa")",       // row too long
      R"("2 1 1 1" "a c #000000" "ab")",        // undefined colour
      R"("2 1 1 1" "a c red" "aa")",            // named colours are not in the subset
      R"("2 1 1 1" "a m #000000" "aa")",        // key other than c
      R"("0 1 1 1" "a c #000000" "")",          // empty picture
      R"("2 1 1 1" "a c #000000" "aa)",         // unterminated string
  };
  for (const char* text : cases) EXPECT_THROW(ReadXpm(text), EReadError) << text;
}

TEST(Xpm, ShippedIconIs32By32In16Colours) {
  std::ifstream file(GV_MAINICON_XPM);
  ASSERT_TRUE(file) << GV_MAINICON_XPM;
  std::stringstream text;
  text << file.rdbuf();
  const Icon icon = ReadXpm(text.str());
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  const std::set<std::uint32_t> colours(icon.argb.begin(), icon.argb.end());
  EXPECT_LE(colours.size(), 16u);
  EXPECT_GT(colours.size(), 4u);
}

}  // namespace
}  // namespace gv
