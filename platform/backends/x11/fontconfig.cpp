// The quick font configuration: our small one tried first, the system's whole one as the fallback.
#include "platform/backends/x11/fontconfig.h"

#include <string>

namespace gv::x11 {

namespace {

// The directories and caches of the system's fonts.conf, and the one rendering rule of its
// default rule files that bears on an outline face: slight hinting.
constexpr char kQuickConfig[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <dir>~/.fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <cachedir>~/.fontconfig</cachedir>
  <match target="pattern">
    <edit name="hintstyle" mode="append"><const>hintslight</const></edit>
  </match>
</fontconfig>
)";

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

enum class Setup { None, Quick, Full } setup = Setup::None;

}  // namespace

FcConfig* QuickFontConfig(std::string_view family) {
  FcConfig* config = FcConfigCreate();
  if (!config) return nullptr;
  if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kQuickConfig), FcFalse) &&
      FcConfigBuildFonts(config) && HasFamily(config, family))
    return config;
  FcConfigDestroy(config);
  return nullptr;
}

void PrepareFontConfig(std::string_view family) {
  if (setup == Setup::Full) return;
  if (setup == Setup::None) {
    if (FcConfig* quick = QuickFontConfig(family)) {
      FcConfigSetCurrent(quick);  // holds its own reference
      FcConfigDestroy(quick);
      setup = Setup::Quick;
      return;
    }
  } else if (FcConfig* current = FcConfigGetCurrent(); current && HasFamily(current, family)) {
    return;
  }
  // A family the quick configuration lacks, or a name only the system's rules resolve.
  if (FcConfig* full = FcInitLoadConfigAndFonts()) {
    FcConfigSetCurrent(full);
    FcConfigDestroy(full);
  }
  setup = Setup::Full;
}

}  // namespace gv::x11
