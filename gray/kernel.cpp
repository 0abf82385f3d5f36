// Kernels for the gray rule g = (3 b0 + 6 b1 + b2) / 10 on 3-byte pixels.
//
// The vector forms weigh the bytes 3, 6, 1 (platform/pixels/weighrows.h) and divide by 10 as a
// multiply-high by 6554: for every sum up to 2550, (s * 6554) >> 16 equals s / 10 exactly,
// since 6554 / 65536 exceeds 1/10 by less than 1 / (10 * 2551).
#include "gray/kernel.h"

#include "platform/pixels/rowkernels.h"

namespace gv::gray {
namespace {

struct GrayRule {
  static std::uint8_t Pixel(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    return GrayLevel(b0, b1, b2);
  }
#if GV_WEIGH_ROWS
  static constexpr std::int8_t kWeights[3] = {3, 6, 1};
  static constexpr short kDivide10 = 6554;
  __attribute__((target("ssse3"))) static __m128i Prepare(__m128i bytes) { return bytes; }
  __attribute__((target("avx2"))) static __m256i Prepare(__m256i bytes) { return bytes; }
  __attribute__((target("ssse3"))) static __m128i Finish(__m128i sums) {
    return _mm_mulhi_epu16(sums, _mm_set1_epi16(kDivide10));
  }
  __attribute__((target("avx2"))) static __m256i Finish(__m256i sums) {
    return _mm256_mulhi_epu16(sums, _mm256_set1_epi16(kDivide10));
  }
#endif
};

}  // namespace

std::span<const RowKernel> SupportedGrayKernels() { return SupportedRowKernels<GrayRule>(); }

void GrayRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  // Chosen at the first row, not before main: the choice asks the processor.
  static const RowFunction best = SupportedRowKernels<GrayRule>().back().function;
  best(src, dst, pixels);
}

}  // namespace gv::gray
