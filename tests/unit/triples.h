// Every byte triple once, for checking pixel kernels against their rule exhaustively.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace gv::test {

inline constexpr std::size_t kEveryTriple = std::size_t{1} << 24;

// 2^24 pixels of three bytes; pixel i is (i, i >> 8, i >> 16) in memory order. Made once.
inline const std::vector<std::uint8_t>& EveryByteTriple() {
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> p(3 * kEveryTriple);
    for (std::size_t i = 0; i < kEveryTriple; ++i) {
      p[3 * i] = static_cast<std::uint8_t>(i);
      p[3 * i + 1] = static_cast<std::uint8_t>(i >> 8);
      p[3 * i + 2] = static_cast<std::uint8_t>(i >> 16);
    }
    return p;
  }();
  return pixels;
}

// Runs kernel (src, dst, pixels) over every triple and checks each output byte against
// expected(b0, b1, b2), reporting the first few that differ.
template <class Kernel, class Expected>
void ExpectEveryTriple(std::string_view name, Kernel kernel, Expected expected) {
  const std::vector<std::uint8_t>& src = EveryByteTriple();
  std::vector<std::uint8_t> dst(kEveryTriple, 0xEE);
  kernel(src.data(), dst.data(), kEveryTriple);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < kEveryTriple; ++i) {
    const std::size_t want = expected(i & 0xFF, (i >> 8) & 0xFF, i >> 16);
    if (dst[i] != want && wrong++ < 5) ADD_FAILURE() << name << ": triple " << i << " gives " << int{dst[i]};
  }
  EXPECT_EQ(wrong, 0u) << name;
}

}  // namespace gv::test
