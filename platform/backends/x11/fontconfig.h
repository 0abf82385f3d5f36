// Finding fonts quickly. Loading the system's whole font configuration (dozens of rule files)
// takes several milliseconds, most of a start-up; the window needs one face. So the first
// font is looked for in a configuration of our own: the system's font directories and caches,
// and of the system's rule files those that set how glyphs are drawn and which fonts are
// available, as the administrator has them linked. If the face is there, that configuration
// serves; if not, or if the administrator or the user keeps a configuration of their own, or
// fontconfig is pointed at another one, the system's whole configuration does.
#pragma once

#include <fontconfig/fontconfig.h>

#include "platform/backends/x11/rulefiles.h"

#include <string>
#include <string_view>
#include <vector>

namespace gv::x11 {

// Where the system keeps its configuration.
inline constexpr char kSystemFontConfigDir[] = "/etc/fonts";

// Whether anything beyond the system's stock rules would apply: fontconfig's own variables set,
// the administrator's local.conf in systemDir, or any of the user's configuration files (found
// through HOME and XDG_CONFIG_HOME). Then only the whole configuration is right.
bool HasOwnFontConfig(const std::string& systemDir = kSystemFontConfigDir);

// The rule files of rulesDir (a conf.d) that the quick configuration loads, full paths in
// fontconfig's loading order: those of the directory, rendering and font-selection bands.
std::vector<std::string> QuickRuleFiles(const std::string& rulesDir);

// The quick configuration made with the rule files of rulesDir, or nullptr if a rule file does
// not load or it has no face of exactly this family. The caller owns the result
// (FcConfigDestroy). Rule files that only fine-tune fonts other than the face asked for (every
// rule a match on the font found that tests it for a property's value, which no other file
// edits) are left out, and their rules' tests given in leftOutTests: for a face that passes one,
// only the whole configuration is right.
FcConfig* QuickFontConfig(std::string_view family,
                          const std::string& rulesDir = std::string(kSystemFontConfigDir) + "/conf.d",
                          std::vector<FontTest>* leftOutTests = nullptr);

// The font of the current configuration that FcFontMatch would find for pattern, which has been
// substituted already: where the answer is bound to be a font of one of the families the
// pattern names strongly, only those fonts are compared. Nullptr if there is none; the caller
// owns the result (FcPatternDestroy).
FcPattern* MatchFont(FcPattern* pattern, FcResult* result);

// Makes sure fontconfig's current configuration has family, the quick one if it can and whole
// is false: called before a font is matched.
void PrepareFontConfig(std::string_view family, bool whole = false);

// The tests of the rules the current configuration left out: none but in the quick one.
const std::vector<FontTest>& LeftOutTests();

// Whether face, found in the quick configuration, may pass one of the tests of the rules it left
// out: then the whole configuration must find it again.
bool LeftOutRulesApply(FcPattern* face, const std::vector<FontTest>& leftOutTests);

}  // namespace gv::x11
