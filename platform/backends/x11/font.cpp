// Fonts: Xft faces found through fontconfig, "MS Sans Serif" standing for a free face of the
// same metrics, and their measures.
#include <algorithm>
#include <memory>
#include <string>

#include "platform/backends/x11/backend.h"
#include "platform/backends/x11/fontconfig.h"
#include "platform/classes/classes.h"

namespace gv::x11 {

namespace {

// Why fontconfig matched nothing. It matches some font whenever its configuration has any, and
// makes one whenever it can (from its built-in rules if need be): no configuration, or one with
// fonts, is memory it could not have; a configuration without a font is no font.
bool MatchFailedForMemory() {
  FcConfig* config = FcConfigGetCurrent();
  if (!config) return true;
  const FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
  return fonts && fonts->nfont > 0;
}

// The face for family as XftFontMatch finds it in the current configuration, but comparing only
// the fonts that can be the answer; nullptr with *result saying why if there is none, and *built
// false if the pattern asked for could not be made.
FcPattern* FindFace(ConnectionImpl& d, const std::string& family, int pixelSize, bool bold, bool italic,
                    bool* built, FcResult* result) {
  *result = FcResultNoMatch;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) throw EOutOfMemory();
  *built = FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str())) &&
           FcPatternAddDouble(pattern, FC_PIXEL_SIZE, std::max(1, pixelSize)) &&
           FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR) &&
           FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (*built && !d.trueColor) {
    // Blending glyph edges needs a TrueColor screen; on a colormap, draw them sharp and
    // through the core protocol.
    *built =
        FcPatternAddBool(pattern, FC_ANTIALIAS, FcFalse) && FcPatternAddBool(pattern, XFT_RENDER, FcFalse);
  }
  FcPattern* match = nullptr;
  if (*built && XftInit(nullptr) && FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
    XftDefaultSubstitute(d.dpy, d.screen, pattern);
    match = MatchFont(pattern, result);
  }
  FcPatternDestroy(pattern);
  return match;
}

}  // namespace

FontFace::FontFace(Connection& display, std::string_view family, int pixelSize, bool bold, bool italic)
    : impl_(std::make_unique<FontFaceImpl>(display.impl(), FontOwner{})) {
  ConnectionImpl& d = impl_->d;
  // Xft's first question, asked before fontconfig reads its configuration, so that what the
  // display was asked as it opened comes back meanwhile.
  d.AskRender();
  // The stored layout's font, by a free font with the same metrics.
  const std::string name = family == "MS Sans Serif" ? "Liberation Sans" : std::string(family);
  bool built = false;
  FcResult result = FcResultNoMatch;
  FcPattern* match = nullptr;
  for (const bool whole : {false, true}) {
    PrepareFontConfig(name, whole);
    match = FindFace(d, name, pixelSize, bold, italic, &built, &result);
    if (!match || !LeftOutRulesApply(match, LeftOutTests())) break;
    FcPatternDestroy(match);  // a face that rules the quick configuration left out may tune
    match = nullptr;
  }
  if (!match && (!built || result == FcResultOutOfMemory || MatchFailedForMemory())) throw EOutOfMemory();
  XftFont* font = match ? XftFontOpenPattern(d.dpy, match) : nullptr;  // takes match
  if (!font) {
    if (match) FcPatternDestroy(match);
    throw EOutOfResources("Cannot open the font '" + name + "'");
  }
  impl_->font = FontOwner(d.dpy, font);
}

FontFace::~FontFace() {
  std::erase_if(impl_->d.unmeasured, [this](const auto& caption) { return caption.first == this; });
}

int FontFace::Ascent() const { return impl_->font.get()->ascent; }
int FontFace::Descent() const { return impl_->font.get()->descent; }

int FontFace::TextWidth(std::string_view utf8) const {
  XGlyphInfo extents{};
  XftTextExtentsUtf8(impl_->d.dpy, impl_->font.get(), reinterpret_cast<const FcChar8*>(utf8.data()),
                     static_cast<int>(utf8.size()), &extents);
  return extents.xOff;
}

void ConnectionImpl::MeasureNewCaptions() {
  if (unmeasured.empty()) return;
  XFlush(dpy);
  // Measuring makes the glyphs: Xft keeps them for the paint.
  for (const auto& [font, caption] : unmeasured) (void)font->TextWidth(caption);
  unmeasured.clear();
}

}  // namespace gv::x11
