// Window titles as Latin-1 for the oldest window-manager properties.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/backends/x11/encoding.h"

namespace gv::x11 {
namespace {

TEST(Latin1, TakesLatin1TextAndRefusesTheRest) {
  struct Case {
    const char* name;
    std::string utf8;
    // nullopt means the whole string is refused, which differs from the empty string that empty
    // input gives.
    std::optional<std::string> latin1;
  };
  // The bytes C3 A9 carry the bits of 0xE9, so they shrink to one byte. The NUL row passes its
  // length, 3, because a plain literal would end at the NUL and test only "a".
  const Case cases[] = {
      {"ascii", "Form1", "Form1"},
      {"empty", "", ""},
      {"no-break space and y with diaeresis", "\xC2\xA0\xC3\xBF", "\xA0\xFF"},
      {"e acute inside text", "caf\xC3\xA9!", "caf\xE9!"},
      {"euro sign, past Latin-1", "\xE2\x82\xAC", std::nullopt},
      {"a NUL", std::string("a\0b", 3), std::nullopt},
      {"truncated sequence", "\xC3", std::nullopt},
      {"overlong slash", "\xC0\xAF", std::nullopt},
      {"lone continuation byte", "\x80", std::nullopt},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the name tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(Latin1FromUtf8(c.utf8), c.latin1) << c.name;
}

TEST(Latin1, GoesBackToUtf8) {
  EXPECT_EQ(Utf8FromLatin1("caf\xE9 \xA0\xFF"), "caf\xC3\xA9 \xC2\xA0\xC3\xBF");
  EXPECT_EQ(Utf8FromLatin1(""), "");
}

}  // namespace
}  // namespace gv::x11
