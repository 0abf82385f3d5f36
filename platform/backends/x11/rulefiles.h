// The system's font rule files as text, for the quick font configuration (fontconfig.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gv::x11 {

// What the rule file at path holds inside its <fontconfig> element, where the file is in the
// plain form of the system's rule files and can be read together with others in one document;
// nothing for a file that must be read on its own.
std::optional<std::string> RuleContents(const std::string& path);

// A test a rule makes of the font found: whether one of a property's values (fontconfig's name
// of it: "family", "outline") equals a constant, as written.
struct FontTest {
  enum class Kind { Text, Truth, Number };
  std::string property;
  Kind kind = Kind::Text;
  std::string value;
  bool operator==(const FontTest&) const = default;
};

// Whether a rule file's contents (as RuleContents gives them) only fine-tune the fonts that pass
// certain tests: every rule a match on the font found that does nothing to a font failing its
// test. Those tests, one for each rule, are added to tests.
bool OnlyTunesSomeFonts(std::string_view contents, std::vector<FontTest>& tests);

// The properties a rule file's contents edit, of a pattern or a font; nothing where an edit
// cannot be read.
std::optional<std::vector<std::string>> EditedProperties(std::string_view contents);

}  // namespace gv::x11
