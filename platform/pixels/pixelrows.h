// Rows of pixels turned into the pixels of another layout: 32-bit words 0x00RRGGBB stored least
// significant byte first (blue, green, red, 0), the layout of the memory surface and of nearly
// every X screen; words of any width through tables; colour indices into 3-byte pixels. These
// are the per-pixel loops of bitmaps, surfaces and backends, built for speed with the kernels
// (gv_pixel_loops); the tables they read are made by their callers.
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

// Colour index i to 3-byte pixels blue, green, red of colors[i] (256 entries).
void IndexToBgrRow(const std::uint8_t* src, const PALETTEENTRY* colors, std::uint8_t* dst,
                   std::size_t pixels);

// Native 32-bit words: one value over a row; 3-byte pixels blue, green, red to 0x00RRGGBB; colour
// index i to words[i] (256 entries).
void FillWordRow(std::uint32_t* dst, std::uint32_t value, std::size_t pixels);
void BgrToWordRow(const std::uint8_t* src, std::uint32_t* dst, std::size_t pixels);
void IndexToWordRow(const std::uint8_t* src, const std::uint32_t* words, std::uint32_t* dst,
                    std::size_t pixels);

// Words of bitsPerPixel / 8 bytes (8, 16, 24 or 32), stored least significant byte first, from
// colour indices through a table (an index past its end is 0); from 3-byte pixels blue, green,
// red through a table of words for each channel's byte (256 each), or-ed; and from 3-byte
// pixels through a table indexed by their nearest colour of the halftone cube (halftone.h), 0
// past its end.
void IndexToWordBytesRow(const std::uint8_t* src, std::span<const std::uint32_t> table, int bitsPerPixel,
                         std::uint8_t* dst, std::size_t pixels);
void ChannelsToWordBytesRow(const std::uint8_t* src, const std::uint32_t* red, const std::uint32_t* green,
                            const std::uint32_t* blue, int bitsPerPixel, std::uint8_t* dst,
                            std::size_t pixels);
void CubeToWordBytesRow(const std::uint8_t* src, std::span<const std::uint32_t> table, int bitsPerPixel,
                        std::uint8_t* dst, std::size_t pixels);

}  // namespace gv
