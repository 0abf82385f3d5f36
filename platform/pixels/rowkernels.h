// A rule over rows of 3-byte pixels in every form this processor runs, and the choice among
// them: the plain loop everywhere, then each vector form of weighrows.h whose instructions the
// processor has. The choice is made once a rule, when it is first asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/pixels/weighrows.h"

namespace gv {

using RowFunction = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

struct RowKernel {
  std::string_view name;
  RowFunction function;
};

// The kernels of Rule (a rule as weighrows.h describes it) that this processor supports,
// slowest first: the last is the fastest.
template <class Rule>
std::span<const RowKernel> SupportedRowKernels() {
  static const std::vector<RowKernel> kernels = [] {
    std::vector<RowKernel> found{{"scalar", weigh::RowScalar<Rule>}};
#if GV_WEIGH_ROWS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) found.push_back({"ssse3", weigh::RowSsse3<Rule>});
    if (__builtin_cpu_supports("avx2")) found.push_back({"avx2", weigh::RowAvx2<Rule>});
#endif
    return found;
  }();
  return kernels;
}

}  // namespace gv
