// What vector instructions this processor runs, found once, when a row kernel is first chosen
// (nothing of it runs before main), and the forms of a row function it runs.
#include "platform/pixels/rowkernels.h"

// The C library's header of them is C that GCC's C++ takes and clang's does not (_Bool).
#if GV_WEIGH_ROWS && defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define GV_LOADER_KNOWS_FEATURES 1
#else
#define GV_LOADER_KNOWS_FEATURES 0
#if GV_WEIGH_ROWS
#include <cpuid.h>
#endif
#endif

namespace gv {

namespace {

// The bits that say what the processor and the system have: SSSE3, OSXSAVE and AVX in CPUID leaf
// 1's ECX, AVX2 in leaf 7's EBX, the SSE and AVX state in XCR0.
constexpr std::uint32_t kSsse3 = 1u << 9, kOsxsave = 1u << 27, kAvx = 1u << 28;
constexpr std::uint32_t kAvx2 = 1u << 5;
constexpr std::uint64_t kSseAndAvxState = 0b110;

#if !GV_LOADER_KNOWS_FEATURES
ProcessorAnswers Ask() {
  ProcessorAnswers answers;
#if GV_WEIGH_ROWS
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // clang's cpuid.h returns an int, GCC's an unsigned.
  answers.highestLeaf = static_cast<std::uint32_t>(__get_cpuid_max(0, nullptr));
  if (answers.highestLeaf < 1) return answers;
  __cpuid(1, eax, ebx, ecx, edx);
  answers.leaf1Ecx = ecx;
  if ((ecx & kOsxsave) != 0) {
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    answers.xcr0 = std::uint64_t{high} << 32 | low;
  }
  if (answers.highestLeaf >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    answers.leaf7Ebx = ebx;
  }
#endif
  return answers;
}
#endif

}  // namespace

ProcessorFeatures FeaturesFrom(const ProcessorAnswers& answers) {
  ProcessorFeatures found;
  if (answers.highestLeaf < 1) return found;
  found.ssse3 = (answers.leaf1Ecx & kSsse3) != 0;
  const bool avxSaved = (answers.leaf1Ecx & kOsxsave) != 0 && (answers.leaf1Ecx & kAvx) != 0 &&
                        (answers.xcr0 & kSseAndAvxState) == kSseAndAvxState;
  found.avx2 = avxSaved && answers.highestLeaf >= 7 && (answers.leaf7Ebx & kAvx2) != 0;
  return found;
}

std::vector<RowKernel> SupportedForms(const RowForms& forms, const ProcessorFeatures& has) {
  std::vector<RowKernel> found{{"scalar", forms.scalar}};
  if (forms.ssse3 && has.ssse3) found.push_back({"ssse3", forms.ssse3});
  if (forms.avx2 && has.avx2) found.push_back({"avx2", forms.avx2});
  return found;
}

const ProcessorFeatures& ThisProcessor() {
#if GV_LOADER_KNOWS_FEATURES
  // The C library's loader asked the processor and the system as the program started (and
  // honours the glibc.cpu.hwcaps tunable): its answer costs no CPUID, which leaves a virtual
  // machine for its host each time.
  static const ProcessorFeatures features{.ssse3 = CPU_FEATURE_ACTIVE(SSSE3),
                                          .avx2 = CPU_FEATURE_ACTIVE(AVX2)};
#else
  // Asked once, for every rule's kernels.
  static const ProcessorFeatures features = FeaturesFrom(Ask());
#endif
  return features;
}

}  // namespace gv
