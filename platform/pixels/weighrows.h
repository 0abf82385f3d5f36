// Row loops for per-pixel rules of the form out = Finish(w0 x0 + w1 x1 + w2 x2), where x0 x1 x2
// are a 3-byte pixel's bytes after a per-byte step Prepare: the plain loop, and vector code. The
// gray kernel and the halftone map are two such rules; they share the loads, shuffles and row
// loops here.
//
// Each pixel's bytes go into a 4-byte group [x0 x1 x2 0], are weighed and added to 16 bits
// with one multiply-add of bytes (pmaddubsw) and one horizontal add, then finished and packed
// to bytes. No load reaches past the last pixel, so rows may end at the end of memory; a row's
// last block ends at the row's end and may overlap the block before it.
//
// A Rule provides the rule on one pixel's bytes, in order:
//   static std::uint8_t Pixel(std::uint8_t x0, std::uint8_t x1, std::uint8_t x2);
// and, where the build has vector code (GV_WEIGH_ROWS), for 128-bit (SSSE3) and 256-bit (AVX2)
// vectors:
//   static constexpr std::int8_t kWeights[3];
//   static __m128i Prepare(__m128i bytes);  static __m256i Prepare(__m256i bytes);
//   static __m128i Finish(__m128i sums);    static __m256i Finish(__m256i sums);  (16-bit lanes)
#pragma once

#include <cstddef>
#include <cstdint>

namespace gv::weigh {

// The plain loop, which every machine runs; the vector forms finish rows too short for them
// with it.
template <class Rule>
void RowScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, src += 3) dst[i] = Rule::Pixel(src[0], src[1], src[2]);
}

}  // namespace gv::weigh

#if defined(__x86_64__) || defined(__i386__)
#define GV_WEIGH_ROWS 1

#include <immintrin.h>

namespace gv::weigh {

template <class Rule>
__attribute__((target("ssse3"))) inline __m128i Weights128() {
  constexpr auto w = Rule::kWeights;
  return _mm_setr_epi8(w[0], w[1], w[2], 0, w[0], w[1], w[2], 0, w[0], w[1], w[2], 0, w[0], w[1], w[2], 0);
}

// 4 pixels from the 16 bytes at p, spread by shuffle, as weighted pairs.
template <class Rule>
__attribute__((target("ssse3"))) inline __m128i Weigh4(const std::uint8_t* p, __m128i shuffle) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_maddubs_epi16(_mm_shuffle_epi8(Rule::Prepare(bytes), shuffle), Weights128<Rule>());
}

// 16 pixels (48 bytes at src) to 16 bytes at dst. Pixels 0-3 sit at bytes 0-11, 4-7 at
// 12-23, 8-11 at 24-35 and 12-15 at 36-47; the last group is loaded from byte 32.
template <class Rule>
__attribute__((target("ssse3"))) inline void Block16(const std::uint8_t* src, std::uint8_t* dst) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i spread_hi = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m128i s01 = _mm_hadd_epi16(Weigh4<Rule>(src, spread), Weigh4<Rule>(src + 12, spread));
  const __m128i s23 = _mm_hadd_epi16(Weigh4<Rule>(src + 24, spread), Weigh4<Rule>(src + 32, spread_hi));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(Rule::Finish(s01), Rule::Finish(s23)));
}

template <class Rule>
__attribute__((target("ssse3"))) void RowSsse3(const std::uint8_t* src, std::uint8_t* dst,
                                               std::size_t pixels) {
  if (pixels < 16) return RowScalar<Rule>(src, dst, pixels);
  std::size_t i = 0;
  for (; i + 16 <= pixels; i += 16) Block16<Rule>(src + 3 * i, dst + i);
  if (i < pixels) Block16<Rule>(src + 3 * (pixels - 16), dst + pixels - 16);
}

// 8 pixels (24 bytes at p) as weighted pairs in two lanes of four pixels. The lanes are loaded
// from p and p + 8, so the upper lane's pixels sit at bytes 4-15 of its load.
template <class Rule>
__attribute__((target("avx2"))) inline __m256i Weigh8(const std::uint8_t* p) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m256i weights = _mm256_broadcastsi128_si256(Weights128<Rule>());
  const __m256i bytes =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
  return _mm256_maddubs_epi16(_mm256_shuffle_epi8(Rule::Prepare(bytes), spread), weights);
}

// 32 pixels (96 bytes at src) to 32 bytes at dst.
template <class Rule>
__attribute__((target("avx2"))) inline void Block32(const std::uint8_t* src, std::uint8_t* dst) {
  // hadd works within lanes: s01 holds pixels [0-3 8-11 | 4-7 12-15], s23 the same for 16-31.
  const __m256i s01 = _mm256_hadd_epi16(Weigh8<Rule>(src), Weigh8<Rule>(src + 24));
  const __m256i s23 = _mm256_hadd_epi16(Weigh8<Rule>(src + 48), Weigh8<Rule>(src + 72));
  const __m256i packed = _mm256_packus_epi16(Rule::Finish(s01), Rule::Finish(s23));
  // packed's 4-byte groups are pixels 0 8 16 24 | 4 12 20 28; put them in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_permutevar8x32_epi32(packed, order));
}

template <class Rule>
__attribute__((target("avx2"))) void RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  if (pixels < 32) return RowSsse3<Rule>(src, dst, pixels);
  std::size_t i = 0;
  for (; i + 32 <= pixels; i += 32) Block32<Rule>(src + 3 * i, dst + i);
  if (i < pixels) Block32<Rule>(src + 3 * (pixels - 32), dst + pixels - 32);
}

}  // namespace gv::weigh

#endif
