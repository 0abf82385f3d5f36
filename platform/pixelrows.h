// Rows of pixels turned into 32-bit words 0x00RRGGBB stored least significant byte first
// (blue, green, red, 0): the layout of nearly every X screen and of the memory surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi.h"

namespace gv {

// Whether entry i of colors is gray level i for every i of 256: each index is then its own
// red, green and blue, and no table is needed.
bool IsGrayRamp(std::span<const PALETTEENTRY> colors);

// 3-byte pixels blue, green, red to 4-byte blue, green, red, 0.
void ExpandBgrRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);
// Gray index g to 4-byte g, g, g, 0.
void ExpandGrayRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

}  // namespace gv
