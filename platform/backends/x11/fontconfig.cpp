// The quick font configuration: our small one tried first, the system's whole one as the fallback.
#include "platform/backends/x11/fontconfig.h"

#include "platform/backends/x11/rulefiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace gv::x11 {

namespace {

constexpr char kDocumentHead[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
)";
constexpr char kDocumentTail[] = "</fontconfig>\n";

// The font directories of the system's fonts.conf; the rules come from its conf.d, and the
// cache directories from QuickConfig.
constexpr char kQuickDirs[] = R"(  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <dir>~/.fonts</dir>
)";

struct CloseDir {
  void operator()(DIR* dir) const { closedir(dir); }
};
struct DestroyConfig {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A conf.d's bands by the first two digits of a file's name: 00-09 font directories, 10-19
// rendering defaults, 20-29 rendering options, 70-79 which fonts are available. The bands
// between substitute and alias families, which a face asked for by its exact name does not need.
// A name with one digit only sorts among the directories.
bool QuickBand(const char* name) {
  if (!IsDigit(name[1])) return true;
  const int band = (name[0] - '0') * 10 + (name[1] - '0');
  return band < 30 || (band >= 70 && band < 80);
}

// Names fontconfig loads from a conf.d: a digit first, ".conf" last.
bool RuleFileName(const char* name) {
  const std::size_t n = std::strlen(name);
  return n > 5 && IsDigit(name[0]) && std::strcmp(name + n - 5, ".conf") == 0;
}

bool HasFamily(FcConfig* config, std::string_view family) {
  const std::string name(family);
  FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
  if (!fonts) return false;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* value = nullptr;
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &value) == FcResultMatch; ++n)
      if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(name.c_str())) == 0) return true;
  }
  return false;
}

// The quick configuration: the font directories, and of fonts.conf's cache directories (the
// system's, the user's XDG one and the older ~/.fontconfig) those that are there. fontconfig
// looks for each font directory's cache in every cache directory named, so one that is not there
// would cost a failed lookup for each; it holds nothing to read, and fontconfig would make it only
// to write a cache of a directory the others lack, which finding the face needs no more than
// reading that directory.
std::string QuickConfig() {
  std::string config = kQuickDirs;
  std::vector<std::string> caches = {"/var/cache/fontconfig"};
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/')
    caches.push_back(std::string(xdg) + "/fontconfig");
  else if (home && *home)
    caches.push_back(std::string(home) + "/.cache/fontconfig");
  if (home && *home) caches.push_back(std::string(home) + "/.fontconfig");
  for (const std::string& dir : caches)
    if (Exists(dir) && dir.find_first_of("<>&") == std::string::npos)
      config += "  <cachedir>" + dir + "</cachedir>\n";
  return config;
}

enum class Setup { None, Quick, Full } setup = Setup::None;
// The tests of the rules the quick configuration left out, one a rule.
std::vector<FontTest> left_out_tests;

struct DestroyFontSet {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

bool HasValue(FcPattern* pattern, const char* object) {
  FcValue value;
  return FcPatternGet(pattern, object, 0, &value) == FcResultMatch;
}

// How a font's family name compares with a family asked for, as fontconfig compares them
// (blanks and case aside): surely the same, surely not, or perhaps, where either has what only
// fontconfig's own folding decides (letters beyond ASCII, white space other than blanks).
enum class Kin { Not, Perhaps, Same };

Kin Compare(const FcChar8* a, const FcChar8* b) {
  const auto plain = [](FcChar8 c) { return c >= 0x20 && c < 0x7f; };
  const auto fold = [](FcChar8 c) { return c >= 'A' && c <= 'Z' ? static_cast<FcChar8>(c - 'A' + 'a') : c; };
  for (;;) {
    while (*a == ' ') ++a;
    while (*b == ' ') ++b;
    if (!*a || !*b) return *a == *b ? Kin::Same : (plain(*a) && plain(*b) ? Kin::Not : Kin::Perhaps);
    if (!plain(*a) || !plain(*b)) return Kin::Perhaps;
    if (fold(*a) != fold(*b)) {
      // What is left may still hold a letter that folds to another.
      for (; *a; ++a)
        if (!plain(*a)) return Kin::Perhaps;
      for (; *b; ++b)
        if (!plain(*b)) return Kin::Perhaps;
      return Kin::Not;
    }
    ++a;
    ++b;
  }
}

// The closest kin of font's family names to families.
Kin FamilyKin(FcPattern* font, const std::vector<const FcChar8*>& families) {
  Kin best = Kin::Not;
  FcChar8* name = nullptr;
  for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n)
    for (const FcChar8* family : families) best = std::max(best, Compare(name, family));
  return best;
}

}  // namespace

bool HasOwnFontConfig(const std::string& systemDir) {
  if (IsSet("FONTCONFIG_FILE") || IsSet("FONTCONFIG_PATH") || IsSet("FONTCONFIG_SYSROOT")) return true;
  if (Exists(systemDir + "/local.conf")) return true;
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string config;
  if (xdg && *xdg)
    config = xdg;
  else if (home && *home)
    config = std::string(home) + "/.config";
  if (!config.empty() && (Exists(config + "/fontconfig/fonts.conf") || Exists(config + "/fontconfig/conf.d")))
    return true;
  if (home && *home &&
      (Exists(std::string(home) + "/.fonts.conf") || Exists(std::string(home) + "/.fonts.conf.d")))
    return true;
  return false;
}

std::vector<std::string> QuickRuleFiles(const std::string& rulesDir) {
  std::vector<std::string> names;
  if (const std::unique_ptr<DIR, CloseDir> dir{opendir(rulesDir.c_str())}) {
    while (const dirent* entry = readdir(dir.get()))
      if (RuleFileName(entry->d_name) && QuickBand(entry->d_name)) names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end());  // fontconfig's order: byte by byte
  for (std::string& name : names) name = rulesDir + "/" + name;
  return names;
}

FcConfig* QuickFontConfig(std::string_view family, const std::string& rulesDir,
                          std::vector<FontTest>* leftOutTests) {
  std::unique_ptr<FcConfig, DestroyConfig> config{FcConfigCreate()};
  if (!config) return nullptr;
  // A link to nothing is skipped, as the whole configuration skips it.
  struct RuleFile {
    std::string path;
    std::optional<std::string> contents;            // nothing for a file read on its own
    std::optional<std::vector<std::string>> edits;  // the properties it edits, if known
    std::vector<FontTest> tests;                    // where it only fine-tunes the fonts that pass them
    bool leftOut = false;
  };
  std::vector<RuleFile> files;
  for (std::string& path : QuickRuleFiles(rulesDir)) {
    if (!Exists(path)) continue;
    RuleFile& f = files.emplace_back();
    f.contents = RuleContents(path);
    if (f.contents) f.edits = EditedProperties(*f.contents);
    f.path = std::move(path);
  }
  // A rule file that only fine-tunes fonts other than the face asked for is left out: one whose
  // every rule tests the font found for a property's value, which no rule file kept edits, and
  // where none tests for the family asked for. Whether the face found passes a test is then
  // what its font brought to it; the caller looks (LeftOutRulesApply). The rules left out pass
  // no test by the same reasoning, in their order, and so edit nothing. Where a file's edits are
  // not known, none is left out.
  const std::string asked(family);
  const auto ours = [&](const FontTest& t) {
    return t.property == FC_FAMILY && Compare(reinterpret_cast<const FcChar8*>(t.value.c_str()),
                                              reinterpret_cast<const FcChar8*>(asked.c_str())) != Kin::Not;
  };
  if (std::all_of(files.begin(), files.end(), [](const RuleFile& f) { return f.edits.has_value(); }))
    for (RuleFile& f : files)
      f.leftOut =
          OnlyTunesSomeFonts(*f.contents, f.tests) && std::none_of(f.tests.begin(), f.tests.end(), ours);
  const auto keptEdits = [&](const FontTest& t) {
    return std::any_of(files.begin(), files.end(), [&](const RuleFile& f) {
      return !f.leftOut && std::find(f.edits->begin(), f.edits->end(), t.property) != f.edits->end();
    });
  };
  // A file kept for that brings its own edits: those it tests may be edited now.
  for (bool changed = true; changed;) {
    changed = false;
    for (RuleFile& f : files)
      if (f.leftOut && std::any_of(f.tests.begin(), f.tests.end(), keptEdits))
        f.leftOut = false, changed = true;
  }
  std::vector<FontTest> leftOut;
  for (const RuleFile& f : files)
    if (f.leftOut) leftOut.insert(leftOut.end(), f.tests.begin(), f.tests.end());
  // The directories, then the rule files in their order, gathered into as few documents as
  // they can be.
  std::string gathered = QuickConfig();
  const auto loadGathered = [&] {
    if (gathered.empty()) return true;
    const std::string document = kDocumentHead + gathered + kDocumentTail;
    gathered.clear();
    // Asked to complain, fontconfig says whether the document was well-formed: where one file's
    // rules are not, those after it in the document are lost, and the whole configuration,
    // which reads each file on its own, decides.
    return FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(document.c_str()),
                                          FcTrue) == FcTrue;
  };
  // A file that is there but does not load leaves the decision to the whole configuration.
  bool loaded = true;
  for (const RuleFile& f : files) {
    if (!loaded) break;
    if (f.leftOut) continue;
    if (f.contents)
      gathered += *f.contents;
    else
      loaded = loadGathered() &&
               FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(f.path.c_str()), FcFalse);
  }
  loaded = loaded && loadGathered();
  if (!loaded || !FcConfigBuildFonts(config.get()) || !HasFamily(config.get(), family)) return nullptr;
  if (leftOutTests) *leftOutTests = std::move(leftOut);
  return config.release();
}

bool LeftOutRulesApply(FcPattern* face, const std::vector<FontTest>& leftOutTests) {
  for (const FontTest& test : leftOutTests) {
    FcValue value;
    for (int n = 0; FcPatternGet(face, test.property.c_str(), n, &value) == FcResultMatch; ++n) {
      // As fontconfig compares them, or, for a value it may hold equal in a way not looked into
      // here (a range, a letter beyond ASCII), taken as equal.
      const auto text = reinterpret_cast<const FcChar8*>(test.value.c_str());
      bool equal = true;
      if (test.kind == FontTest::Kind::Text && value.type == FcTypeString) {
        // Families compare with blanks aside, other strings with case aside.
        const Kin kin = Compare(value.u.s, text);
        equal = test.property == FC_FAMILY ? kin != Kin::Not
                                           : kin == Kin::Perhaps || FcStrCmpIgnoreCase(value.u.s, text) == 0;
      } else if (test.kind == FontTest::Kind::Truth && value.type == FcTypeBool)
        equal = value.u.b == FcDontCare || (value.u.b == FcTrue) == (test.value == "true");
      else if (test.kind == FontTest::Kind::Number &&
               (value.type == FcTypeInteger || value.type == FcTypeDouble))
        equal =
            (value.type == FcTypeInteger ? value.u.i : value.u.d) == std::strtod(test.value.c_str(), nullptr);
      if (equal) return true;
    }
  }
  return false;
}

const std::vector<FontTest>& LeftOutTests() { return left_out_tests; }

FcPattern* MatchFont(FcPattern* pattern, FcResult* result) {
  // fontconfig ranks a font first by what the pattern asks of these, then by the families the
  // pattern names strongly (binding "strong"), then by everything else. With none of them
  // asked, and a font of a strong family that matches the pattern's "variable" as well as can
  // be, that family's fonts are ahead of every other: the best of them is the best of all.
  for (const char* object : {FC_FILE, FC_FONTFORMAT, FC_SCALABLE, FC_COLOR, FC_FOUNDRY, FC_CHARSET,
                             "fontwrapper", "namedinstance"})
    if (HasValue(pattern, object)) return FcFontMatch(nullptr, pattern, result);
  FcBool variable = FcDontCare;
  if (FcPatternGetBool(pattern, FC_VARIABLE, 0, &variable) != FcResultMatch) variable = FcDontCare;
  std::vector<const FcChar8*> strong;
  FcValue value;
  FcValueBinding binding;
  for (int n = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, n, &value, &binding) == FcResultMatch; ++n)
    if (value.type == FcTypeString && binding == FcValueBindingStrong) strong.push_back(value.u.s);

  const std::unique_ptr<FcFontSet, DestroyFontSet> candidates{FcFontSetCreate()};
  if (!candidates) return nullptr;
  bool settled = false;
  for (const FcSetName name : {FcSetSystem, FcSetApplication}) {
    FcFontSet* fonts = FcConfigGetFonts(nullptr, name);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
      FcPattern* font = fonts->fonts[i];
      const Kin kin = FamilyKin(font, strong);
      if (kin == Kin::Not) continue;
      FcBool fontVariable = FcFalse;
      if (kin == Kin::Same &&
          (variable == FcDontCare || FcPatternGetBool(font, FC_VARIABLE, 0, &fontVariable) != FcResultMatch ||
           fontVariable == variable))
        settled = true;
      FcPatternReference(font);
      if (!FcFontSetAdd(candidates.get(), font)) {
        FcPatternDestroy(font);
        return FcFontMatch(nullptr, pattern, result);
      }
    }
  }
  if (!settled) return FcFontMatch(nullptr, pattern, result);
  FcFontSet* sets[] = {candidates.get()};
  return FcFontSetMatch(nullptr, sets, 1, pattern, result);
}

void PrepareFontConfig(std::string_view family, bool whole) {
  if (setup == Setup::Full) return;
  if (!whole && setup == Setup::None && !HasOwnFontConfig()) {
    if (FcConfig* quick =
            QuickFontConfig(family, std::string(kSystemFontConfigDir) + "/conf.d", &left_out_tests)) {
      FcConfigSetCurrent(quick);  // holds its own reference
      FcConfigDestroy(quick);
      setup = Setup::Quick;
      return;
    }
  } else if (!whole && setup == Setup::Quick) {
    if (FcConfig* current = FcConfigGetCurrent(); current && HasFamily(current, family)) return;
  }
  // Someone's own configuration, a family the quick configuration lacks, a name only the
  // system's rules resolve, or a face that rules the quick configuration left out apply to.
  if (FcConfig* full = FcInitLoadConfigAndFonts()) {
    FcConfigSetCurrent(full);
    FcConfigDestroy(full);
  }
  setup = Setup::Full;
  left_out_tests.clear();
}

}  // namespace gv::x11
