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

// Whether a rule file's contents (as RuleContents gives them) only fine-tune the fonts of
// certain families, each of which is then added to families.
bool OnlyTunesFamilies(std::string_view contents, std::vector<std::string>& families);

// Whether a rule file's contents may edit a font's or a pattern's family (an <edit> of it, or a
// tag that cannot be read).
bool EditsFamily(std::string_view contents);

}  // namespace gv::x11
