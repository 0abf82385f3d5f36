// The gray rendition of a picture: a 256-step gray palette and a fixed integer rule.
#pragma once

#include <cstdint>
#include <span>

#include "platform/gdi/gdi.h"
#include "platform/graphics/graphics.h"

namespace gv::gray {

// Where the rendition goes on the canvas.
inline constexpr int kLeft = 340;
inline constexpr int kTop = 0;

// The gray level of a pixel from its three bytes in memory order (blue, green, red in a
// 24-bit bitmap): blue weighs 3, green 6 and red 1, remainder dropped.
constexpr std::uint8_t GrayLevel(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  return static_cast<std::uint8_t>((3u * b0 + 6u * b1 + b2) / 10u);
}

// Fills lp with 256 entries, entry i being red i, green i, blue i, flags 0.
void FillGrayPalette(LOGPALETTE& lp);

// Writes the gray level of each of the first `pixels` 3-byte pixels of src into the byte of
// dst at its index, with the fastest kernel of gray/kernel.h.
void GrayRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

// One press: makes the 8-bit gray rendition of graphic and draws it on canvas at
// (kLeft, kTop). Everything it creates is released before it returns, also on an exception.
void PaintGrayRendition(TGraphic* graphic, TCanvas& canvas);

}  // namespace gv::gray
