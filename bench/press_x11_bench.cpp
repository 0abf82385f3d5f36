// A whole press on a real X window, up to the moment the server has the pixels, beside the
// same press on an offscreen canvas and beside the gray kernel alone, all in one run. The
// bench starts an Xvfb of its own.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/ratios.h"
#include "bench/table.h"
#include "gray/kernel.h"
#include "gray/rendition.h"
#include "picture/jpeg.h"
#include "platform/backends/x11/x11.h"
#include "platform/classes/resources.h"
#include "platform/ui/controls.h"
#include "tests/support/xvfb.h"

namespace {

using namespace gv;

struct Photo {
  TPicture picture;
  Photo() {
    TBytesStream record(FindResourceBytes("PHOTO"));
    picture.ReadData(record);
  }
};

Photo& ThePhoto() {
  static Photo photo;
  return photo;
}

// The form's size and colour, shown and painted once, as the program's window is when the
// button is first pressed.
struct BenchWindow final : ws::EventHandler {
  x11::Connection display;
  std::unique_ptr<ws::Window> window;
  bool painted = false;
  BenchWindow() {
    display.SetApplication("gv_press_bench");
    ws::TopLevelOptions o;
    o.title = "press bench";
    o.outer = {0, 0, 618, 348};
    o.background = clBtnFace;
    window = display.MakeTopLevel(o, *this);
    window->Show();
    while (!painted) display.HandleNextEvent();
  }
  void HandleEvent(const ws::Event& event) override {
    painted = painted || event.type == ws::EventType::Paint;
  }
};

BenchWindow* the_window = nullptr;

void PressWindow(benchmark::State& state) {
  TGraphic* graphic = ThePhoto().picture.Graphic();
  TWindowSurface surface(*the_window->window);
  TCanvas canvas(surface);
  gray::PaintGrayRendition(graphic, canvas);  // decodes once, as the first paint would
  the_window->display.Sync();
  for (auto _ : state) {
    gray::PaintGrayRendition(graphic, canvas);
    the_window->display.Sync();
  }
  state.SetItemsProcessed(state.iterations() * graphic->Width() * graphic->Height());
}

void PressOffscreen(benchmark::State& state) {
  TGraphic* graphic = ThePhoto().picture.Graphic();
  TMemorySurface surface(618, 348);
  TCanvas canvas(surface);
  gray::PaintGrayRendition(graphic, canvas);
  for (auto _ : state) gray::PaintGrayRendition(graphic, canvas);
  state.SetItemsProcessed(state.iterations() * graphic->Width() * graphic->Height());
}

void Kernel(benchmark::State& state) {
  TBitmap bitmap;
  bitmap.Assign(*ThePhoto().picture.Graphic());
  std::vector<std::uint8_t> gray(static_cast<std::size_t>(bitmap.Width()) *
                                 static_cast<std::size_t>(bitmap.Height()));
  const auto width = static_cast<std::size_t>(bitmap.Width());
  for (auto _ : state) {
    for (int y = 0; y < bitmap.Height(); ++y)
      gray::GrayRow(bitmap.ScanLine(y).data(), &gray[static_cast<std::size_t>(y) * width], width);
    benchmark::DoNotOptimize(gray.data());
  }
  state.SetItemsProcessed(state.iterations() * bitmap.Width() * bitmap.Height());
}

BENCHMARK(PressWindow)->UseRealTime();
BENCHMARK(PressOffscreen)->UseRealTime();
BENCHMARK(Kernel)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  gvtest::Xvfb server;
  setenv("DISPLAY", server.DisplayName().c_str(), 1);
  {
    BenchWindow shown;
    the_window = &shown;
    gvbench::Collector results;
    benchmark::RunSpecifiedBenchmarks(&results);
    the_window = nullptr;
    const double window = results.Micros("PressWindow/real_time");
    const double offscreen = results.Micros("PressOffscreen/real_time");
    const double kernel = results.Micros("Kernel/real_time");
    // The X server's copy of the pixels and the round trip come on top of the offscreen press.
    gvbench::PrintRow("press on an X window to XSync (Xvfb 24-bit) vs offscreen press", window, offscreen,
                      "us", "", true);
    gvbench::PrintRow("press on an X window to XSync vs kernel alone", window, kernel, "us", "", true);
  }
  benchmark::Shutdown();
  return 0;
}
