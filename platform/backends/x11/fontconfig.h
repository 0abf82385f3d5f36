// Finding fonts quickly. Loading the system's whole font configuration (dozens of rule files)
// takes several milliseconds, most of a start-up; the window needs one face. So the first
// font is looked for in a configuration of our own, made of the system's font directories
// and caches and the rendering defaults the system's configuration gives: if the face is
// there, that configuration serves; if not, the system's whole configuration does.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string_view>

namespace gv::x11 {

// The quick configuration, or nullptr if it has no face of exactly this family. The caller
// owns the result (FcConfigDestroy).
FcConfig* QuickFontConfig(std::string_view family);

// Makes sure fontconfig's current configuration has family, the quick one if it can: called
// before the first font is matched.
void PrepareFontConfig(std::string_view family);

}  // namespace gv::x11
