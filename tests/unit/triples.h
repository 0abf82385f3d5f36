// Checks of 3-byte pixel kernels against their rule: every byte triple once, and rows of every
// length where a row ends right at the end of readable memory.
#pragma once

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>
#include <new>
#include <random>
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

// Memory that ends in a page nothing may touch: a read past the end of a row placed flush
// against it faults in every build, not only under the sanitizers.
class GuardedBuffer {
 public:
#ifdef _WIN32
  explicit GuardedBuffer(std::size_t bytes) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    readable_ = (bytes + page - 1) / page * page;
    void* p = VirtualAlloc(nullptr, readable_ + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (p == nullptr) throw std::bad_alloc();
    base_ = static_cast<std::uint8_t*>(p);
    DWORD was;
    VirtualProtect(base_ + readable_, page, PAGE_NOACCESS, &was);
    mapped_ = readable_ + page;
  }
  ~GuardedBuffer() { VirtualFree(base_, 0, MEM_RELEASE); }
#else
  explicit GuardedBuffer(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    readable_ = (bytes + page - 1) / page * page;
    void* p = mmap(nullptr, readable_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<std::uint8_t*>(p);
    mprotect(base_ + readable_, page, PROT_NONE);
    mapped_ = readable_ + page;
  }
  ~GuardedBuffer() { munmap(base_, mapped_); }
#endif
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  // The last `bytes` readable bytes.
  std::uint8_t* Last(std::size_t bytes) const { return base_ + readable_ - bytes; }

 private:
  std::uint8_t* base_ = nullptr;
  std::size_t readable_ = 0;
  std::size_t mapped_ = 0;
};

// Runs kernel over rows of random pixels of every length from 0 to kMaxRow, the ends of rows
// being where kernels go wrong. Each output byte is checked against expected(b0, b1, b2); each
// row ends where readable memory does, so the kernel must read exactly its row; and the output
// has marker bytes on both sides, a vector's width of them, that must stay as they are.
inline constexpr std::size_t kMaxRow = 100;  // a few of the widest kernel's 32-pixel steps

template <class Kernel, class Expected>
void ExpectEveryLength(std::string_view name, Kernel kernel, Expected expected) {
  constexpr std::size_t kMargin = 32;
  constexpr std::uint8_t kMarker = 0xEE;
  std::mt19937 random(7);
  const GuardedBuffer guarded(3 * kMaxRow);
  for (std::size_t n = 0; n <= kMaxRow; ++n) {
    std::uint8_t* src = guarded.Last(3 * n);
    for (std::size_t i = 0; i < 3 * n; ++i) src[i] = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> out(kMargin + n + kMargin, kMarker);
    kernel(src, out.data() + kMargin, n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = src + 3 * i;
      ASSERT_EQ(std::size_t{out[kMargin + i]},
                expected(std::size_t{p[0]}, std::size_t{p[1]}, std::size_t{p[2]}))
          << name << ": pixel " << i << " of a row of " << n;
    }
    for (std::size_t i = 0; i < kMargin; ++i) {
      ASSERT_EQ(int{out[i]}, kMarker) << name << ": wrote " << kMargin - i << " bytes before a row of " << n;
      ASSERT_EQ(int{out[kMargin + n + i]}, kMarker)
          << name << ": wrote " << i + 1 << " bytes past a row of " << n;
    }
  }
}

}  // namespace gv::test
