// The gray kernel beside its peers on the same bytes: the literal per-pixel formula, OpenCV's
// cvtColor on one thread, and memcpy of the source bytes as the limit; then a whole press on
// an offscreen canvas and the decode of the photo.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/ratios.h"
#include "bench/table.h"
#include "gray/kernel.h"
#include "gray/rendition.h"
#include "picture/jpeg.h"
#include "platform/classes/resources.h"
#include "platform/pixels/rowkernels.h"

namespace {

using namespace gv;

// A frame of 24-bit rows like a bitmap's: the photo itself, or the photo tiled over 3840 x 2160.
struct Frame {
  int width, height;
  // Bytes from one source row to the next, padding included; gray is packed, with one byte a pixel
  // and no padding.
  std::size_t stride;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> gray;
};

// Filled on the first call and kept for the rest of the run, so later callers share one bitmap.
const TBitmap& Photo() {
  static TPicture picture;
  static TBitmap bitmap;
  if (bitmap.Empty()) {
    TBytesStream record(FindResourceBytes("PHOTO"));
    picture.ReadData(record);
    bitmap.Assign(*picture.Graphic());
  }
  return bitmap;
}

// Builds each frame on first use. The benchmarks call this before their loops, which keeps the
// building out of the timings. They also share the gray buffer, each overwriting it.
Frame& GetFrame(bool large) {
  static Frame frames[2];
  Frame& f = frames[large];
  if (f.bytes.empty()) {
    const TBitmap& photo = Photo();
    f.width = large ? 3840 : photo.Width();
    f.height = large ? 2160 : photo.Height();
    // Rounds the row up to a multiple of 4 bytes: a width of 241 needs 723 and gets 724, while
    // 3840 needs 11520 and gets just that.
    f.stride = (static_cast<std::size_t>(f.width) * 3 + 3) & ~std::size_t{3};
    f.bytes.resize(f.stride * static_cast<std::size_t>(f.height));
    f.gray.resize(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
    for (int y = 0; y < f.height; ++y) {
      // The remainders repeat the photo in both directions; for the small frame they change
      // nothing.
      const auto src = photo.ScanLine(y % photo.Height());
      for (int x = 0; x < f.width; ++x)
        std::memcpy(&f.bytes[static_cast<std::size_t>(y) * f.stride + 3 * static_cast<std::size_t>(x)],
                    &src[3 * static_cast<std::size_t>(x % photo.Width())], 3);
    }
  }
  return f;
}

// Items are pixels and bytes are source bytes, padding included. Call it after the loop, when the
// iteration count is final. That 64-bit count comes first in the product, so the multiplication is
// not done in int.
void Account(benchmark::State& state, const Frame& f) {
  state.SetItemsProcessed(state.iterations() * f.width * f.height);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.bytes.size()));
}

void Ours(benchmark::State& state) {
  Frame& f = GetFrame(state.range(0) != 0);
  for (auto _ : state) {
    // Goes row by row so that the kernel is handed pixels only, not the padding between rows.
    for (int y = 0; y < f.height; ++y)
      gray::GrayRow(&f.bytes[static_cast<std::size_t>(y) * f.stride],
                    &f.gray[static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width)],
                    static_cast<std::size_t>(f.width));
    // Lets the result's address escape, so the compiler cannot treat the buffer as unused and drop
    // the work.
    benchmark::DoNotOptimize(f.gray.data());
  }
  Account(state, f);
  const std::string_view kernel = gray::SupportedGrayKernels().back().name;
  state.SetLabel({kernel.begin(), kernel.end()});
}

void Literal(benchmark::State& state) {
  Frame& f = GetFrame(state.range(0) != 0);
  for (auto _ : state) {
    for (int y = 0; y < f.height; ++y) {
      const std::uint8_t* s = &f.bytes[static_cast<std::size_t>(y) * f.stride];
      std::uint8_t* d = &f.gray[static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width)];
      // The weights add up to 10, so the largest sum, 2550, gives 255 and fits a byte. The
      // division truncates: bytes 200, 100, 55 give 1255 / 10 = 125.
      for (int x = 0; x < f.width; ++x, s += 3, ++d)
        *d = static_cast<std::uint8_t>((3 * s[0] + 6 * s[1] + s[2]) / 10);
    }
    benchmark::DoNotOptimize(f.gray.data());
  }
  Account(state, f);
}

void OpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  Frame& f = GetFrame(state.range(0) != 0);
  // Both matrices wrap the frame's own buffers without copying. As dst already has the right size
  // and type, cvtColor writes into it instead of allocating inside the timing. Its gray weights
  // differ from the literal formula's, so only the speed is comparable, not the output.
  const cv::Mat src(f.height, f.width, CV_8UC3, f.bytes.data(), f.stride);
  cv::Mat dst(f.height, f.width, CV_8UC1, f.gray.data());
  for (auto _ : state) {
    cv::cvtColor(src, dst, cv::COLOR_BGR2GRAY);
    benchmark::DoNotOptimize(dst.data);
  }
  Account(state, f);
}

void Memcpy(benchmark::State& state) {
  Frame& f = GetFrame(state.range(0) != 0);
  // Allocated before the loop, so only the copying is timed. It moves all the source bytes, three
  // a pixel, where the gray loops write one.
  std::vector<std::uint8_t> copy(f.bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), f.bytes.data(), f.bytes.size());
    benchmark::DoNotOptimize(copy.data());
  }
  Account(state, f);
}

void PressOffscreen(benchmark::State& state) {
  TPicture picture;
  TBytesStream record(FindResourceBytes("PHOTO"));
  picture.ReadData(record);
  TMemorySurface surface(618, 348);
  TCanvas canvas(surface);
  gray::PaintGrayRendition(picture.Graphic(), canvas);  // decodes once, as the first paint would
  for (auto _ : state) gray::PaintGrayRendition(picture.Graphic(), canvas);
  // Counts the picture's pixels, not those of the larger surface.
  state.SetItemsProcessed(state.iterations() * picture.Width() * picture.Height());
}

void Decode(benchmark::State& state) {
  for (auto _ : state) {
    // A new image each time, so that no earlier decode can be reused.
    TJPEGImage jpeg;
    TBytesStream record(FindResourceBytes("PHOTO"));
    std::uint8_t skip[11];
    record.ReadBuffer(skip, sizeof skip);  // the class name: the graphic reads from the count on
    jpeg.ReadData(record);
    // Bitmap() is asked for inside the loop, so any decoding put off until then is timed too.
    benchmark::DoNotOptimize(jpeg.Bitmap().Width());
  }
  // The photo's size is written out here; a photo of other dimensions would make this rate wrong.
  state.SetItemsProcessed(state.iterations() * 240 * 320);
}

// Argument 0 picks the photo and 1 the large frame. ArgName makes the names "Ours/frame:0" and so
// on, which main looks up by exact spelling.
BENCHMARK(Ours)->ArgName("frame")->Arg(0)->Arg(1);
BENCHMARK(Literal)->ArgName("frame")->Arg(0)->Arg(1);
BENCHMARK(OpenCV)->ArgName("frame")->Arg(0)->Arg(1);
BENCHMARK(Memcpy)->ArgName("frame")->Arg(0)->Arg(1);
BENCHMARK(PressOffscreen);
BENCHMARK(Decode);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  gvbench::Collector results;
  benchmark::RunSpecifiedBenchmarks(&results);
  benchmark::Shutdown();

  const auto row = [&](const std::string& figure, const std::string& ours, const std::string& peer,
                       double target) {
    // A filter on the command line may leave out either benchmark; its row is then skipped.
    if (!results.Has(ours) || !results.Has(peer)) return;
    const double a = results.Micros(ours), b = results.Micros(peer);
    char bound[16];
    std::snprintf(bound, sizeof bound, "<= %g", target);
    // The target is a ratio of times: with 0.4 and a peer at 10 us, ours passes up to 4 us.
    gvbench::PrintRow(figure, a, b, "us", bound, a <= target * b);
  };
  // Times, so 2.5 times OpenCV's pixel rate is a ratio of at most 0.4, and ahead of it below 1.
  row("gray kernel vs OpenCV cvtColor, photo 240x320", "Ours/frame:0", "OpenCV/frame:0", 0.4);
  row("gray kernel vs OpenCV cvtColor, 3840x2160", "Ours/frame:1", "OpenCV/frame:1", 1);
  row("gray kernel vs memcpy of its input, photo", "Ours/frame:0", "Memcpy/frame:0", 2);
  row("gray kernel vs memcpy of its input, 3840x2160", "Ours/frame:1", "Memcpy/frame:1", 1.25);
  row("press on an offscreen canvas vs kernel alone", "PressOffscreen", "Ours/frame:0", 3);
  // A missed target shows only in its printed row; the exit status is still 0.
  return 0;
}
