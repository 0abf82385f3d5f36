// Kernels for the gray rule g = (3 b0 + 6 b1 + b2) / 10 on 3-byte pixels.
//
// The vector forms put each pixel's bytes into a 4-byte group [b0 b1 b2 0], weigh and add
// them to 16 bits with one multiply-add of bytes (pmaddubsw, weights 3 6 1 0) and one
// horizontal add, and divide by 10 as a multiply-high by 6554: for every sum up to 2550,
// (s * 6554) >> 16 equals s / 10 exactly, since 6554 / 65536 exceeds 1/10 by less than
// 1 / (10 * 2551). No load reaches past the last pixel, so rows may end at the end of memory.
#include "gray/kernel.h"

#include <vector>

#include "gray/rendition.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GV_X86 1
#endif

namespace gv::gray {
namespace {

void GrayRowScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, src += 3) dst[i] = GrayLevel(src[0], src[1], src[2]);
}

#if GV_X86

constexpr short kDivide10 = 6554;

inline __m128i Load128(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// 16 pixels (48 bytes at src) to 16 gray bytes at dst, with 128-bit vectors.
__attribute__((target("ssse3"))) inline void Gray16Ssse3(const std::uint8_t* src, std::uint8_t* dst) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i spread_hi = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m128i weights = _mm_setr_epi8(3, 6, 1, 0, 3, 6, 1, 0, 3, 6, 1, 0, 3, 6, 1, 0);
  const __m128i divide = _mm_set1_epi16(kDivide10);
  // Pixels 0-3 at bytes 0-11, 4-7 at 12-23, 8-11 at 24-35, 12-15 at 36-47; the last group is
  // loaded from byte 32 so that no load passes byte 47.
  const __m128i p0 = _mm_shuffle_epi8(Load128(src), spread);
  const __m128i p1 = _mm_shuffle_epi8(Load128(src + 12), spread);
  const __m128i p2 = _mm_shuffle_epi8(Load128(src + 24), spread);
  const __m128i p3 = _mm_shuffle_epi8(Load128(src + 32), spread_hi);
  const __m128i s01 = _mm_hadd_epi16(_mm_maddubs_epi16(p0, weights), _mm_maddubs_epi16(p1, weights));
  const __m128i s23 = _mm_hadd_epi16(_mm_maddubs_epi16(p2, weights), _mm_maddubs_epi16(p3, weights));
  const __m128i g = _mm_packus_epi16(_mm_mulhi_epu16(s01, divide), _mm_mulhi_epu16(s23, divide));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), g);
}

__attribute__((target("ssse3"))) void GrayRowSsse3(const std::uint8_t* src, std::uint8_t* dst,
                                                   std::size_t pixels) {
  if (pixels < 16) return GrayRowScalar(src, dst, pixels);
  std::size_t i = 0;
  for (; i + 16 <= pixels; i += 16) Gray16Ssse3(src + 3 * i, dst + i);
  // The last pixels: one more block that ends at the row's end and overlaps the one before.
  if (i < pixels) Gray16Ssse3(src + 3 * (pixels - 16), dst + pixels - 16);
}

// 8 pixels (24 bytes at p) as the weighted pairs (3 b0 + 6 b1, b2) of two lanes of four
// pixels. The lanes are loaded from p and p + 8, so that the upper lane's pixels sit at bytes
// 4-15 of its load and no load passes the last byte.
__attribute__((target("avx2"))) inline __m256i Weigh8Avx2(const std::uint8_t* p) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m256i weights = _mm256_setr_epi8(3, 6, 1, 0, 3, 6, 1, 0, 3, 6, 1, 0, 3, 6, 1, 0,  //
                                           3, 6, 1, 0, 3, 6, 1, 0, 3, 6, 1, 0, 3, 6, 1, 0);
  const __m256i v =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
  return _mm256_maddubs_epi16(_mm256_shuffle_epi8(v, spread), weights);
}

// 32 pixels (96 bytes at src) to 32 gray bytes at dst, with 256-bit vectors.
__attribute__((target("avx2"))) inline void Gray32Avx2(const std::uint8_t* src, std::uint8_t* dst) {
  const __m256i divide = _mm256_set1_epi16(kDivide10);
  // hadd works within lanes: s01 holds pixels [0-3 8-11 | 4-7 12-15], s23 the same for 16-31.
  const __m256i s01 = _mm256_hadd_epi16(Weigh8Avx2(src), Weigh8Avx2(src + 24));
  const __m256i s23 = _mm256_hadd_epi16(Weigh8Avx2(src + 48), Weigh8Avx2(src + 72));
  const __m256i packed =
      _mm256_packus_epi16(_mm256_mulhi_epu16(s01, divide), _mm256_mulhi_epu16(s23, divide));
  // packed's 4-byte groups are pixels 0 8 16 24 | 4 12 20 28; put them in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_permutevar8x32_epi32(packed, order));
}

__attribute__((target("avx2"))) void GrayRowAvx2(const std::uint8_t* src, std::uint8_t* dst,
                                                 std::size_t pixels) {
  if (pixels < 32) return GrayRowSsse3(src, dst, pixels);
  std::size_t i = 0;
  for (; i + 32 <= pixels; i += 32) Gray32Avx2(src + 3 * i, dst + i);
  if (i < pixels) Gray32Avx2(src + 3 * (pixels - 32), dst + pixels - 32);
}

#endif  // GV_X86

std::vector<GrayKernel> FindKernels() {
  std::vector<GrayKernel> kernels{{"scalar", GrayRowScalar}};
#if GV_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3")) kernels.push_back({"ssse3", GrayRowSsse3});
  if (__builtin_cpu_supports("avx2")) kernels.push_back({"avx2", GrayRowAvx2});
#endif
  return kernels;
}

const std::vector<GrayKernel>& Kernels() {
  static const std::vector<GrayKernel> kernels = FindKernels();
  return kernels;
}

const GrayRowFunction best = Kernels().back().function;

}  // namespace

std::span<const GrayKernel> SupportedGrayKernels() { return Kernels(); }

void GrayRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) { best(src, dst, pixels); }

}  // namespace gv::gray
