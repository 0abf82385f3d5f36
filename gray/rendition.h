// The gray rendition of a picture: a 256-step gray palette, and one press that draws the picture
// in it, each pixel by the gray rule of gray/kernel.h.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/graphics/graphics.h"

namespace gv::gray {

// Where the rendition goes on the canvas.
inline constexpr int kLeft = 340;
inline constexpr int kTop = 0;

// Fills lp with 256 entries, entry i being red i, green i, blue i, flags 0.
void FillGrayPalette(LOGPALETTE& lp);

// One press: makes the 8-bit gray rendition of graphic and draws it on canvas at
// (kLeft, kTop). Everything it creates is released before it returns, also on an exception.
void PaintGrayRendition(TGraphic* graphic, TCanvas& canvas);

}  // namespace gv::gray
