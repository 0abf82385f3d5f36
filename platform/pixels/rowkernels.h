// A row function in every form this processor runs, and the choice among them: the plain loop
// everywhere, then each vector form whose instructions the processor has. The rules over 3-byte
// pixels of weighrows.h get their forms from there; the choice is made once a function, when it
// is first asked for, never before main.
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

// What the processor and the system answer about them: CPUID's highest basic leaf (leaf 0,
// EAX), leaf 1's ECX and leaf 7's EBX (0 where the processor has no leaf 7), and the state the
// system saves on a switch, XCR0 (0 where ECX has no OSXSAVE, XGETBV then being undefined).
struct ProcessorAnswers {
  std::uint32_t highestLeaf = 0;
  std::uint32_t leaf1Ecx = 0;
  std::uint32_t leaf7Ebx = 0;
  std::uint64_t xcr0 = 0;
};

// The features those answers grant. AVX2 counts only where the system also saves the vector
// registers' upper halves (OSXSAVE and AVX in leaf 1, the SSE and AVX state in XCR0): without
// that, a switch of task would lose them.
ProcessorFeatures FeaturesFrom(const ProcessorAnswers& answers);

// This processor's features, found on the first call and kept.
const ProcessorFeatures& ThisProcessor();

// Those of forms that a processor with `has` runs, slowest first: the last is the fastest.
// Defined out of line, as every function the start-up runs is best: its name is then the same
// in every build type, and so its place in app/startup.ld.
std::vector<RowKernel> SupportedForms(const RowForms& forms, const ProcessorFeatures& has);

// Those of forms that this processor runs, slowest first.
inline std::vector<RowKernel> SupportedForms(const RowForms& forms) {
  return SupportedForms(forms, ThisProcessor());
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
