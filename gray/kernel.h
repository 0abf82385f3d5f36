// The gray rule over a row of pixels, in every form this machine can run. GrayRow in
// rendition.h uses the fastest; tests run each one against the rule itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace gv::gray {

using GrayRowFunction = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

struct GrayKernel {
  std::string_view name;
  GrayRowFunction function;
};

// The kernels this processor supports, slowest first; the last one is what GrayRow uses.
std::span<const GrayKernel> SupportedGrayKernels();

}  // namespace gv::gray
