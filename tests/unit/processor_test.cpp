#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pixels/rowkernels.h"

namespace gv {
namespace {

void Plain(const std::uint8_t*, std::uint8_t*, std::size_t) {}
void Ssse3(const std::uint8_t*, std::uint8_t*, std::size_t) {}
void Avx2(const std::uint8_t*, std::uint8_t*, std::size_t) {}

// CPUID leaf 1's ECX bits, leaf 7's EBX bit and XCR0's state bits, spelled out here as the
// processor's manual numbers them.
constexpr std::uint32_t kSsse3 = 1u << 9, kOsxsave = 1u << 27, kAvx = 1u << 28, kAvx2 = 1u << 5;
constexpr std::uint64_t kX87 = 1, kSse = 2, kAvxState = 4;

// The kernels chosen from what the processor and the system answer: the AVX2 form only where
// the system saves the AVX state as well, and never from a leaf the processor does not have.
TEST(KernelChoice, FollowsTheProcessorsAndTheSystemsAnswers) {
  struct Case {
    const char* what;
    ProcessorAnswers answers;
    std::vector<std::string> kernels;
  };
  const std::uint32_t avx = kSsse3 | kOsxsave | kAvx;
  const std::uint64_t saved = kX87 | kSse | kAvxState;
  const Case cases[] = {
      {"no leaf 1", {0, kSsse3 | kOsxsave | kAvx, kAvx2, saved}, {"scalar"}},
      {"no vector instructions", {13, 0, 0, 0}, {"scalar"}},
      {"SSSE3 only", {13, kSsse3, 0, 0}, {"scalar", "ssse3"}},
      {"AVX2 with its state saved", {13, avx, kAvx2, saved}, {"scalar", "ssse3", "avx2"}},
      {"AVX2, the system saving no AVX state", {13, avx, kAvx2, kX87 | kSse}, {"scalar", "ssse3"}},
      {"AVX2, the system saving no SSE state", {13, avx, kAvx2, kX87 | kAvxState}, {"scalar", "ssse3"}},
      {"AVX2 without OSXSAVE", {13, kSsse3 | kAvx, kAvx2, saved}, {"scalar", "ssse3"}},
      {"AVX2 without AVX", {13, kSsse3 | kOsxsave, kAvx2, saved}, {"scalar", "ssse3"}},
      {"AVX without AVX2", {13, avx, 0, saved}, {"scalar", "ssse3"}},
      {"AVX2's bit, but no leaf 7", {6, avx, kAvx2, saved}, {"scalar", "ssse3"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> chosen;
    for (const RowKernel& k : SupportedForms({Plain, Ssse3, Avx2}, FeaturesFrom(c.answers)))
      chosen.emplace_back(k.name);
    EXPECT_EQ(chosen, c.kernels) << c.what;
  }
  // A form the build does not have is never chosen, whatever the processor runs.
  const ProcessorAnswers everything{13, kSsse3 | kOsxsave | kAvx, kAvx2, kX87 | kSse | kAvxState};
  const std::vector<RowKernel> plain = SupportedForms({Plain}, FeaturesFrom(everything));
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].function, &Plain);
}

}  // namespace
}  // namespace gv
