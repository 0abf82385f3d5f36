// The quick font configuration: our small one tried first, the system's whole one as the fallback.
#include "platform/backends/x11/fontconfig.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

std::size_t SkipSpace(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
    ++at;
  return at;
}

// Whether only white space and comments are left of text from at.
bool OnlyComments(std::string_view text, std::size_t at) {
  for (at = SkipSpace(text, at); at < text.size(); at = SkipSpace(text, at)) {
    if (!StartsWith(text, at, "<!--")) return false;
    const std::size_t end = text.find("-->", at + 4);
    if (end == std::string_view::npos) return false;
    at = end + 3;
  }
  return true;
}

struct CloseFd {
  void operator()(const int* fd) const { close(*fd); }
};

// A file's bytes, if it is a regular file of at most a megabyte that reads whole.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const std::unique_ptr<const int, CloseFd> closer{&fd};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20)) return std::nullopt;
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return text;
}

// What a rule file holds inside its <fontconfig> element, when the file is in the plain form of
// the system's rule files: before that element only an XML declaration without another encoding
// than UTF-8, comments and a document type without declarations of its own; after it, comments.
// Such contents can be read together with other files' in one document, which fontconfig parses
// once instead of once for each file. Nothing for anything else, and for contents that depend on
// where the file is (inclusions, directories relative to it): that file is read on its own.
std::optional<std::string> RuleContents(const std::string& path) {
  const std::optional<std::string> read = ReadSmallFile(path);
  if (!read) return std::nullopt;
  const std::string& text = *read;
  std::size_t at = 0;
  for (;;) {
    at = SkipSpace(text, at);
    std::size_t end = std::string::npos;
    if (StartsWith(text, at, "<?xml")) {
      end = text.find("?>", at);
      if (end == std::string::npos) return std::nullopt;
      const std::string_view declaration = std::string_view(text).substr(at, end - at);
      if (declaration.find("encoding") != std::string_view::npos &&
          declaration.find("UTF-8") == std::string_view::npos &&
          declaration.find("utf-8") == std::string_view::npos)
        return std::nullopt;
      at = end + 2;
    } else if (StartsWith(text, at, "<!--")) {
      end = text.find("-->", at + 4);
      if (end == std::string::npos) return std::nullopt;
      at = end + 3;
    } else if (StartsWith(text, at, "<!DOCTYPE")) {
      end = text.find_first_of(">[", at);
      if (end == std::string::npos || text[end] == '[') return std::nullopt;
      at = end + 1;
    } else {
      break;
    }
  }
  constexpr std::string_view open = "<fontconfig>", close = "</fontconfig>";
  if (!StartsWith(text, at, open)) return std::nullopt;
  at += open.size();
  const std::size_t end = text.rfind(close);
  if (end == std::string::npos || end < at || !OnlyComments(text, end + close.size())) return std::nullopt;
  std::string contents = text.substr(at, end - at);
  for (const std::string_view where : {"<include", "relative", "<fontconfig"})
    if (contents.find(where) != std::string::npos) return std::nullopt;
  return contents;
}

// The value of an attribute in an element's opening tag (from just after its name to its '>'),
// nothing if the tag has no such attribute, and false in *wellFormed where the tag is not of the
// plain form name="value" (or 'value') with blanks between.
std::optional<std::string_view> Attribute(std::string_view tag, std::string_view name, bool* wellFormed) {
  std::optional<std::string_view> found;
  for (std::size_t at = SkipSpace(tag, 0); at < tag.size(); at = SkipSpace(tag, at)) {
    const std::size_t equals = tag.find('=', at);
    if (equals == std::string_view::npos || equals + 1 >= tag.size()) return *wellFormed = false, found;
    const char quote = tag[equals + 1];
    const std::size_t end = tag.find(quote, equals + 2);
    if ((quote != '"' && quote != '\'') || end == std::string_view::npos) return *wellFormed = false, found;
    if (tag.substr(at, equals - at) == name) found = tag.substr(equals + 2, end - equals - 2);
    at = end + 1;
  }
  return found;
}

// The family a <match> element's contents test the font for, where the match does nothing to
// a font without that name: a <test> of the family, as any of its values, by equality (blanks
// and case aside, as fontconfig compares families), of one plain string.
std::optional<std::string> TestedFamily(std::string_view body) {
  for (std::size_t at = body.find("<test"); at != std::string_view::npos; at = body.find("<test", at + 5)) {
    const std::size_t close = body.find('>', at);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view tag = body.substr(at + 5, close - at - 5);
    if (tag.empty() || (tag[0] != ' ' && tag[0] != '\t' && tag[0] != '\n')) continue;
    bool wellFormed = true;
    const auto value = [&](std::string_view name) { return Attribute(tag, name, &wellFormed); };
    const auto name = value("name"), qual = value("qual"), compare = value("compare"),
               target = value("target");
    if (!wellFormed || name != "family" || (qual && *qual != "any") || (compare && *compare != "eq") ||
        (target && *target != "font" && *target != "default"))
      continue;
    std::size_t inner = SkipSpace(body, close + 1);
    if (!StartsWith(body, inner, "<string>")) continue;
    inner += 8;
    const std::size_t end = body.find("</string>", inner);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view family = body.substr(inner, end - inner);
    if (family.find_first_of("<&") != std::string_view::npos ||
        !StartsWith(body, SkipSpace(body, end + 9), "</test>"))
      continue;
    return std::string(family);
  }
  return std::nullopt;
}

// Whether a rule file's <fontconfig> contents only fine-tune the fonts of certain families, each
// named in the families they give: nothing but comments, descriptions and matches on the font
// found (target "font") that each test for a family (TestedFamily). Such rules change nothing
// of a font without one of those names, nor what is matched.
bool OnlyTunesFamilies(std::string_view contents, std::vector<std::string>& families) {
  std::vector<std::string> found;
  for (std::size_t at = SkipSpace(contents, 0); at < contents.size(); at = SkipSpace(contents, at)) {
    std::size_t end = std::string_view::npos;
    if (StartsWith(contents, at, "<!--")) {
      end = contents.find("-->", at + 4);
      if (end == std::string_view::npos) return false;
      at = end + 3;
    } else if (StartsWith(contents, at, "<description")) {
      end = contents.find("</description>", at);
      if (end == std::string_view::npos ||
          contents.substr(at + 1, end - at - 1).find('<') != std::string_view::npos)
        return false;
      at = end + 14;
    } else if (StartsWith(contents, at, "<match")) {
      const std::size_t close = contents.find('>', at);
      end = contents.find("</match>", at);
      if (close == std::string_view::npos || end == std::string_view::npos || close > end) return false;
      bool wellFormed = true;
      const std::string_view tag = contents.substr(at + 6, close - at - 6);
      if (tag.empty() || Attribute(tag, "target", &wellFormed) != "font" || !wellFormed) return false;
      const std::string_view body = contents.substr(close + 1, end - close - 1);
      if (body.find("<!") != std::string_view::npos) return false;  // comments, sections: read it
      std::optional<std::string> family = TestedFamily(body);
      if (!family) return false;
      found.push_back(std::move(*family));
      at = end + 8;
    } else {
      return false;
    }
  }
  if (found.empty()) return false;
  families.insert(families.end(), found.begin(), found.end());
  return true;
}

enum class Setup { None, Quick, Full } setup = Setup::None;
// The families whose fonts only rule files the quick configuration left out fine-tune.
std::vector<std::string> left_out_families;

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
                          std::vector<std::string>* leftOutFamilies) {
  std::unique_ptr<FcConfig, DestroyConfig> config{FcConfigCreate()};
  // Rule files that only fine-tune the fonts of other families are left out.
  const std::string asked(family);
  std::vector<std::string> leftOut;
  const auto others = [&](std::string_view contents) {
    std::vector<std::string> families;
    if (!OnlyTunesFamilies(contents, families)) return false;
    for (const std::string& f : families)
      if (Compare(reinterpret_cast<const FcChar8*>(f.c_str()),
                  reinterpret_cast<const FcChar8*>(asked.c_str())) != Kin::Not)
        return false;
    leftOut.insert(leftOut.end(), families.begin(), families.end());
    return true;
  };
  if (!config) return nullptr;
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
  // A link to nothing is skipped, as the whole configuration skips it; a file that is there but
  // does not load leaves the decision to the whole configuration.
  bool loaded = true;
  for (const std::string& file : QuickRuleFiles(rulesDir)) {
    if (!loaded) break;
    if (!Exists(file)) continue;
    if (const std::optional<std::string> contents = RuleContents(file)) {
      if (!others(*contents)) gathered += *contents;
    } else
      loaded = loadGathered() &&
               FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(file.c_str()), FcFalse);
  }
  loaded = loaded && loadGathered();
  if (!loaded || !FcConfigBuildFonts(config.get()) || !HasFamily(config.get(), family)) return nullptr;
  if (leftOutFamilies) *leftOutFamilies = std::move(leftOut);
  return config.release();
}

bool LeftOutRulesApply(FcPattern* font, const std::vector<std::string>& leftOutFamilies) {
  FcChar8* name = nullptr;
  for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n)
    for (const std::string& family : leftOutFamilies)
      if (Compare(name, reinterpret_cast<const FcChar8*>(family.c_str())) != Kin::Not) return true;
  return false;
}

const std::vector<std::string>& LeftOutFamilies() { return left_out_families; }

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
            QuickFontConfig(family, std::string(kSystemFontConfigDir) + "/conf.d", &left_out_families)) {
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
  left_out_families.clear();
}

}  // namespace gv::x11
