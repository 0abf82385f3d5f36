// The quick font configuration: our small one tried first, the system's whole one as the fallback.
#include "platform/backends/x11/fontconfig.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace gv::x11 {

namespace {

// The font directories of the system's fonts.conf; the rules come from its conf.d, and the
// cache directories from QuickConfig.
constexpr char kQuickConfigHead[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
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
  std::string config = kQuickConfigHead;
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
  return config + "</fontconfig>\n";
}

enum class Setup { None, Quick, Full } setup = Setup::None;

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

FcConfig* QuickFontConfig(std::string_view family, const std::string& rulesDir) {
  std::unique_ptr<FcConfig, DestroyConfig> config{FcConfigCreate()};
  if (!config) return nullptr;
  const std::string quick = QuickConfig();
  bool loaded =
      FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(quick.c_str()), FcFalse);
  // A link to nothing is skipped, as the whole configuration skips it; a file that is there but
  // does not load leaves the decision to the whole configuration.
  for (const std::string& file : QuickRuleFiles(rulesDir))
    if (loaded && Exists(file))
      loaded = FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(file.c_str()), FcFalse);
  if (loaded && FcConfigBuildFonts(config.get()) && HasFamily(config.get(), family)) return config.release();
  return nullptr;
}

void PrepareFontConfig(std::string_view family) {
  if (setup == Setup::Full) return;
  if (setup == Setup::None && !HasOwnFontConfig()) {
    if (FcConfig* quick = QuickFontConfig(family)) {
      FcConfigSetCurrent(quick);  // holds its own reference
      FcConfigDestroy(quick);
      setup = Setup::Quick;
      return;
    }
  } else if (setup == Setup::Quick) {
    if (FcConfig* current = FcConfigGetCurrent(); current && HasFamily(current, family)) return;
  }
  // Someone's own configuration, a family the quick configuration lacks, or a name only the
  // system's rules resolve.
  if (FcConfig* full = FcInitLoadConfigAndFonts()) {
    FcConfigSetCurrent(full);
    FcConfigDestroy(full);
  }
  setup = Setup::Full;
}

}  // namespace gv::x11
