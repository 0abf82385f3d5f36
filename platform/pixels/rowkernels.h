// A row function in every form this processor runs, and the choice among them: the plain loop
// everywhere, then each vector form whose instructions the processor has. The rules over 3-byte
// pixels of weighrows.h get their forms from there; the choice is made once a function, when it
// is first asked for.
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

// The forms a build has of one row function: the plain loop, and the vector forms it was built
// with (none where the processor family has no such instructions).
struct RowForms {
  RowFunction scalar;
  RowFunction ssse3 = nullptr;
  RowFunction avx2 = nullptr;
};

// The vector instructions this processor runs (none where the build has no vector forms).
struct ProcessorFeatures {
  bool ssse3 = false;
  bool avx2 = false;
};
const ProcessorFeatures& ThisProcessor();

// Those of forms that this processor runs, slowest first: the last is the fastest.
inline std::vector<RowKernel> SupportedForms(const RowForms& forms) {
  std::vector<RowKernel> found{{"scalar", forms.scalar}};
  const ProcessorFeatures& has = ThisProcessor();
  if (forms.ssse3 && has.ssse3) found.push_back({"ssse3", forms.ssse3});
  if (forms.avx2 && has.avx2) found.push_back({"avx2", forms.avx2});
  return found;
}

// The kernels of Rule (a rule as weighrows.h describes it) that this processor supports,
// slowest first: the last is the fastest.
template <class Rule>
std::span<const RowKernel> SupportedRowKernels() {
#if GV_WEIGH_ROWS
  static const std::vector<RowKernel> kernels =
      SupportedForms({weigh::RowScalar<Rule>, weigh::RowSsse3<Rule>, weigh::RowAvx2<Rule>});
#else
  static const std::vector<RowKernel> kernels = SupportedForms({weigh::RowScalar<Rule>});
#endif
  return kernels;
}

}  // namespace gv
