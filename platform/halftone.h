// Mapping 24-bit colours onto the halftone palette's 6 x 6 x 6 colour cube, a row at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace gv {

// Each 3-byte pixel (blue, green, red) of src becomes the halftone index 36 r + 6 g + b of the
// nearest cube colour, with r, g, b the channel levels (v + 25) / 51 (0 to 5).
void HalftoneRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

struct HalftoneKernel {
  std::string_view name;
  void (*function)(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);
};
// The kernels this processor supports, slowest first; HalftoneRow uses the last.
std::span<const HalftoneKernel> SupportedHalftoneKernels();

}  // namespace gv
