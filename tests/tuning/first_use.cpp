// Whether anything asks the processor for its features before main. The libraries that choose
// row kernels are linked whole, so every initialiser of theirs runs before main as it would in
// the program, and the linker routes each call of gv::ThisProcessor() through the wrapper below
// (--wrap). A choice made at namespace scope asks before main; one made on first use asks when
// main first draws a row.
#include <cstdio>
#include <cstdlib>

#include "gray/kernel.h"
#include "platform/pixels/halftone.h"
#include "platform/pixels/pixelrows.h"
#include "platform/pixels/rowkernels.h"

namespace {
bool main_began = false;  // constant-initialised: false before any initialiser runs
int asked_before_main = 0;
int asked = 0;
}  // namespace

extern "C" const gv::ProcessorFeatures& __real__ZN2gv13ThisProcessorEv();
extern "C" const gv::ProcessorFeatures& __wrap__ZN2gv13ThisProcessorEv() {
  if (!main_began) ++asked_before_main;
  ++asked;
  return __real__ZN2gv13ThisProcessorEv();
}

int main() {
  main_began = true;
  if (asked_before_main != 0) {
    std::fprintf(stderr,
                 "the processor was asked for its features %d time(s) before main: a row kernel is "
                 "chosen at namespace scope; choose it in a function-local static, at its first use\n",
                 asked_before_main);
    return EXIT_FAILURE;
  }
  const std::uint8_t pixel[3] = {10, 20, 30};
  std::uint8_t out[4] = {};
  gv::gray::GrayRow(pixel, out, 1);
  gv::HalftoneRow(pixel, out, 1);
  gv::ExpandBgrRow(pixel, out, 1);
  gv::ExpandGrayRow(pixel, out, 1);
  if (asked == 0) {
    std::fprintf(stderr, "no choice of a kernel came through the wrapper: this check sees nothing\n");
    return EXIT_FAILURE;
  }
  std::printf("the processor asked %d time(s), all after main began\n", asked);
  return EXIT_SUCCESS;
}
