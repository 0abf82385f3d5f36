// The 6 x 6 x 6 colour cube, and mapping 24-bit colours onto it a row at a time. The cube's
// colours are the first 216 of the halftone palette, which 24-bit bitmaps take when they become
// 8-bit ones; a backend may show 24-bit pixels through it on a screen with a colormap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/gdi.h"

namespace gv {

// The cube: six levels a channel, level l being the value 51 l (0 to 255). The colour of
// levels r, g, b has index 36 r + 6 g + b; a channel value v is nearest level (v + 25) / 51.
inline constexpr int kCubeLevels = 6;
inline constexpr int kCubeSize = kCubeLevels * kCubeLevels * kCubeLevels;

constexpr int CubeLevel(std::uint8_t v) { return (v + 25) / 51; }
// The index of the cube colour nearest to red r, green g, blue b.
constexpr int CubeIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (CubeLevel(r) * kCubeLevels + CubeLevel(g)) * kCubeLevels + CubeLevel(b);
}
// The cube colour of index (0 to kCubeSize - 1).
constexpr PALETTEENTRY CubeColor(int index) {
  const auto value = [](int level) { return static_cast<std::uint8_t>(level * 51); };
  return {value(index / (kCubeLevels * kCubeLevels)), value(index / kCubeLevels % kCubeLevels),
          value(index % kCubeLevels), 0};
}

// The halftone palette: the cube's colours, then 40 grays from dark to light.
const std::array<PALETTEENTRY, 256>& HalftoneColors();

// Each 3-byte pixel (blue, green, red) of src becomes the index of its nearest cube colour.
void HalftoneRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

struct RowKernel;  // platform/pixels/rowkernels.h
// The kernels this processor supports, slowest first; HalftoneRow uses the last.
std::span<const RowKernel> SupportedHalftoneKernels();

}  // namespace gv
