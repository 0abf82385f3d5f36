// The vector forms first turn every byte into its cube level with a multiply-high in 16 bits
// ((v + 25) * 1286 >> 16 equals (v + 25) / 51 for every byte), then spread each pixel's levels
// into a 4-byte group [b g r 0] and weigh them 1, 6, 36 with one multiply-add of bytes and one
// horizontal add. No load reaches past the last pixel.
#include "platform/halftone.h"

#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GV_X86 1
#endif

namespace gv {
namespace {

constexpr std::uint8_t Level(std::uint8_t v) { return static_cast<std::uint8_t>((v + 25) / 51); }

void HalftoneRowScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, src += 3)
    dst[i] = static_cast<std::uint8_t>(36 * Level(src[2]) + 6 * Level(src[1]) + Level(src[0]));
}

#if GV_X86

// The cube levels of 16 bytes.
__attribute__((target("ssse3"))) inline __m128i Levels16(__m128i v) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi16(25);
  const __m128i divide = _mm_set1_epi16(1286);
  const __m128i lo = _mm_mulhi_epu16(_mm_add_epi16(_mm_unpacklo_epi8(v, zero), bias), divide);
  const __m128i hi = _mm_mulhi_epu16(_mm_add_epi16(_mm_unpackhi_epi8(v, zero), bias), divide);
  return _mm_packus_epi16(lo, hi);
}

// 16 pixels (48 bytes at src) to 16 halftone indices at dst.
__attribute__((target("ssse3"))) inline void Halftone16(const std::uint8_t* src, std::uint8_t* dst) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i spread_hi = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m128i weights = _mm_setr_epi8(1, 6, 36, 0, 1, 6, 36, 0, 1, 6, 36, 0, 1, 6, 36, 0);
  const auto at = [src](int offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + offset));
  };
  const __m128i p0 = _mm_shuffle_epi8(Levels16(at(0)), spread);
  const __m128i p1 = _mm_shuffle_epi8(Levels16(at(12)), spread);
  const __m128i p2 = _mm_shuffle_epi8(Levels16(at(24)), spread);
  const __m128i p3 = _mm_shuffle_epi8(Levels16(at(32)), spread_hi);
  const __m128i s01 = _mm_hadd_epi16(_mm_maddubs_epi16(p0, weights), _mm_maddubs_epi16(p1, weights));
  const __m128i s23 = _mm_hadd_epi16(_mm_maddubs_epi16(p2, weights), _mm_maddubs_epi16(p3, weights));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(s01, s23));
}

__attribute__((target("ssse3"))) void HalftoneRowSsse3(const std::uint8_t* src, std::uint8_t* dst,
                                                       std::size_t pixels) {
  if (pixels < 16) return HalftoneRowScalar(src, dst, pixels);
  std::size_t i = 0;
  for (; i + 16 <= pixels; i += 16) Halftone16(src + 3 * i, dst + i);
  if (i < pixels) Halftone16(src + 3 * (pixels - 16), dst + pixels - 16);  // overlaps the last block
}

// The same for 32 pixels (96 bytes) with 256-bit vectors; each lane pair is loaded from p and
// p + 8, so the upper lane's pixels sit at bytes 4-15 of its load.
__attribute__((target("avx2"))) inline __m256i Levels32(__m256i v) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bias = _mm256_set1_epi16(25);
  const __m256i divide = _mm256_set1_epi16(1286);
  const __m256i lo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_unpacklo_epi8(v, zero), bias), divide);
  const __m256i hi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_unpackhi_epi8(v, zero), bias), divide);
  return _mm256_packus_epi16(lo, hi);  // lane-wise, so every byte keeps its place
}

__attribute__((target("avx2"))) inline __m256i Weigh8Avx2(const std::uint8_t* p) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m256i weights = _mm256_setr_epi8(1, 6, 36, 0, 1, 6, 36, 0, 1, 6, 36, 0, 1, 6, 36, 0,  //
                                           1, 6, 36, 0, 1, 6, 36, 0, 1, 6, 36, 0, 1, 6, 36, 0);
  const __m256i v =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
  return _mm256_maddubs_epi16(_mm256_shuffle_epi8(Levels32(v), spread), weights);
}

__attribute__((target("avx2"))) inline void Halftone32(const std::uint8_t* src, std::uint8_t* dst) {
  const __m256i s01 = _mm256_hadd_epi16(Weigh8Avx2(src), Weigh8Avx2(src + 24));
  const __m256i s23 = _mm256_hadd_epi16(Weigh8Avx2(src + 48), Weigh8Avx2(src + 72));
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                      _mm256_permutevar8x32_epi32(_mm256_packus_epi16(s01, s23), order));
}

__attribute__((target("avx2"))) void HalftoneRowAvx2(const std::uint8_t* src, std::uint8_t* dst,
                                                     std::size_t pixels) {
  if (pixels < 32) return HalftoneRowSsse3(src, dst, pixels);
  std::size_t i = 0;
  for (; i + 32 <= pixels; i += 32) Halftone32(src + 3 * i, dst + i);
  if (i < pixels) Halftone32(src + 3 * (pixels - 32), dst + pixels - 32);
}

#endif  // GV_X86

std::vector<HalftoneKernel> FindKernels() {
  std::vector<HalftoneKernel> kernels{{"scalar", HalftoneRowScalar}};
#if GV_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3")) kernels.push_back({"ssse3", HalftoneRowSsse3});
  if (__builtin_cpu_supports("avx2")) kernels.push_back({"avx2", HalftoneRowAvx2});
#endif
  return kernels;
}

const std::vector<HalftoneKernel>& Kernels() {
  static const std::vector<HalftoneKernel> kernels = FindKernels();
  return kernels;
}

}  // namespace

std::span<const HalftoneKernel> SupportedHalftoneKernels() { return Kernels(); }

void HalftoneRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  static const auto best = Kernels().back().function;
  best(src, dst, pixels);
}

}  // namespace gv
