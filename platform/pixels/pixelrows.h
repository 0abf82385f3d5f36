// Rows of pixels turned into 32-bit words 0x00RRGGBB stored least significant byte first
// (blue, green, red, 0): the layout of the memory surface and of nearly every X screen.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/gdi/gdi.h"

namespace gv {

// Stores the low `bytes` bytes of v at d, least significant first, whatever the machine's own
// order.
inline void PutWord(std::uint8_t* d, std::uint32_t v, int bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(d, &v, static_cast<std::size_t>(bytes));
  } else {
    for (int i = 0; i < bytes; ++i) d[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// Whether entry i of colors is gray level i for every i of 256: each index is then its own
// red, green and blue, and no table is needed.
bool IsGrayRamp(std::span<const PALETTEENTRY> colors);

// 3-byte pixels blue, green, red to 4-byte blue, green, red, 0.
void ExpandBgrRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);
// Gray index g to 4-byte g, g, g, 0.
void ExpandGrayRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

}  // namespace gv
