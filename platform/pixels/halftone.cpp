// The map onto the colour cube in every form this processor runs, and the halftone palette.
//
// The vector forms turn every byte into its cube level with a multiply-high in 16 bits
// ((v + 25) * 1286 >> 16 equals (v + 25) / 51 for every byte), then weigh each pixel's levels
// 1, 6, 36 (platform/pixels/weighrows.h).
#include "platform/pixels/halftone.h"

#include "platform/pixels/rowkernels.h"

namespace gv {
namespace {

// The rule the row loop runs for each pixel.
struct HalftoneRule {
  static std::uint8_t Pixel(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    return static_cast<std::uint8_t>(CubeIndex(r, g, b));
  }
#if GV_WEIGH_ROWS
  static constexpr std::int8_t kWeights[3] = {1, 6, 36};
  static constexpr short kBias = 25;
  static constexpr short kDivide51 = 1286;
  __attribute__((target("ssse3"))) static __m128i Prepare(__m128i v) {
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(kBias),
                  divide = _mm_set1_epi16(kDivide51);
    const __m128i lo = _mm_mulhi_epu16(_mm_add_epi16(_mm_unpacklo_epi8(v, zero), bias), divide);
    const __m128i hi = _mm_mulhi_epu16(_mm_add_epi16(_mm_unpackhi_epi8(v, zero), bias), divide);
    return _mm_packus_epi16(lo, hi);
  }
  __attribute__((target("avx2"))) static __m256i Prepare(__m256i v) {
    const __m256i zero = _mm256_setzero_si256(), bias = _mm256_set1_epi16(kBias);
    const __m256i divide = _mm256_set1_epi16(kDivide51);
    const __m256i lo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_unpacklo_epi8(v, zero), bias), divide);
    const __m256i hi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_unpackhi_epi8(v, zero), bias), divide);
    return _mm256_packus_epi16(lo, hi);  // lane-wise, so every byte keeps its place
  }
  __attribute__((target("ssse3"))) static __m128i Finish(__m128i sums) { return sums; }
  __attribute__((target("avx2"))) static __m256i Finish(__m256i sums) { return sums; }
#endif
};

}  // namespace

std::span<const RowKernel> SupportedHalftoneKernels() { return SupportedRowKernels<HalftoneRule>(); }

void HalftoneRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  // Chosen at the first row, not before main: the choice asks the processor.
  static const RowFunction best = SupportedRowKernels<HalftoneRule>().back().function;
  best(src, dst, pixels);
}

const std::array<PALETTEENTRY, 256>& HalftoneColors() {
  static const auto table = [] {
    std::array<PALETTEENTRY, 256> t{};
    int i = 0;
    for (; i < kCubeSize; ++i) t[static_cast<std::size_t>(i)] = CubeColor(i);
    for (int k = 1; i < 256; ++k) {
      const auto v = static_cast<std::uint8_t>(k * 255 / 41);
      t[static_cast<std::size_t>(i++)] = {v, v, v, 0};
    }
    return t;
  }();
  return table;
}

}  // namespace gv
