// The gray rule, for one pixel and over a row of pixels in every form this machine can run:
// GrayRow uses the fastest; tests run each one against the rule itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace gv {
struct RowKernel;  // platform/pixels/rowkernels.h
}  // namespace gv

namespace gv::gray {

// The gray level of a pixel from its three bytes in memory order (blue, green, red in a
// 24-bit bitmap): blue weighs 3, green 6 and red 1, remainder dropped.
constexpr std::uint8_t GrayLevel(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  return static_cast<std::uint8_t>((3u * b0 + 6u * b1 + b2) / 10u);
}

// Writes the gray level of each of the first `pixels` 3-byte pixels of src into the byte of
// dst at its index, with the fastest kernel this processor runs.
void GrayRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

// The kernels this processor supports, slowest first; the last one is what GrayRow uses.
std::span<const RowKernel> SupportedGrayKernels();

}  // namespace gv::gray
