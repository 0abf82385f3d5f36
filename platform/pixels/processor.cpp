// What vector instructions this processor runs, asked of it directly, once: the row kernels are
// chosen by it on first use, and nothing runs at start-up to find out.
#include "platform/pixels/rowkernels.h"

#if GV_WEIGH_ROWS
#include <cpuid.h>
#endif

namespace gv {

namespace {

ProcessorFeatures Ask() {
  ProcessorFeatures found;
#if GV_WEIGH_ROWS
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return found;
  found.ssse3 = (ecx & bit_SSSE3) != 0;
  // AVX2 needs the system to save the vector registers' upper halves too (OSXSAVE, and the SSE
  // and AVX state enabled in XCR0).
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return found;
  unsigned xcr0 = 0, xcr0High = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  if ((xcr0 & 6) != 6) return found;
  if (__get_cpuid_max(0, nullptr) < 7) return found;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  found.avx2 = (ebx & bit_AVX2) != 0;
#endif
  return found;
}

}  // namespace

const ProcessorFeatures& ThisProcessor() {
  // CPUID leaves a virtual machine for its host each time: asked once, for every rule's kernels.
  static const ProcessorFeatures features = Ask();
  return features;
}

}  // namespace gv
