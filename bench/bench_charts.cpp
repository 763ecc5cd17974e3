// A series chart of 4 series x 1,000 points drawn as Kenstrel draws it (the
// plot frame, then each series as lines through the video BIOS's pixel
// call into the graphics adapter, clipped to the frame), and the terminal
// rendering of that picture through libchafa, in Unicode symbols (with and
// without the texts of a chart written over them) and as sixels in the
// sizes an xterm gets at 80 x 25 and 132 x 50, each beside a plain memset of
// the 640 x 350 frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "libraries/kenstrel/raster.h"
#include "platform/bios/graphics_adapter.h"
#include "platform/display/chart_renderer.h"
#include "platform/machine/machine.h"

namespace {

using platform::devices::TextMark;

constexpr int kSeries = 4;
constexpr int kPoints = 1000;

// The adapter behind INT 10h, as the PC's video BIOS puts it there.
struct Screen {
  Screen() : adapter(machine.memory()) {
    machine.BindRegisterProcedure(platform::MakeFar(0xF000, 0xF065),
                                  [this](platform::Registers& r) {
                                    bool changed = false;
                                    adapter.Handle(r, changed);
                                  });
    machine.SetVector(0x10, platform::MakeFar(0xF000, 0xF065));
    adapter.SetMode(platform::bios::kGraphicsMode);
  }
  platform::Machine machine;
  platform::bios::GraphicsAdapter adapter;
};

void DrawSeriesChart(libraries::kenstrel::Raster& raster) {
  raster.ClipToScreen();
  raster.Fill(0, 0, 639, 349, 0, {});
  raster.Line(64, 22, 624, 22, 15, {});
  raster.Line(624, 22, 624, 300, 15, {});
  raster.Line(64, 300, 624, 300, 15, {});
  raster.Line(64, 22, 64, 300, 15, {});
  raster.SetClip(65, 23, 623, 299);
  for (int s = 0; s < kSeries; ++s) {
    int previous_x = 0, previous_y = 0;
    for (int i = 0; i < kPoints; ++i) {
      const int x = 64 + i * 560 / (kPoints - 1);
      const int y = 161 - static_cast<int>(100 * std::sin(i * 0.05 + s));
      if (i > 0)
        raster.Line(static_cast<int16_t>(previous_x), static_cast<int16_t>(previous_y),
                    static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint8_t>(10 + s),
                    {});
      previous_x = x;
      previous_y = y;
    }
  }
}

void BM_DrawSeriesChart(benchmark::State& state) {
  Screen screen;
  libraries::kenstrel::Raster raster(screen.machine, platform::MakeFar(0x1000, 0));
  for (auto _ : state) {
    DrawSeriesChart(raster);
    benchmark::DoNotOptimize(screen.adapter.frame().pixels.data());
  }
}
BENCHMARK(BM_DrawSeriesChart)->Unit(benchmark::kMillisecond);

void BM_RenderSymbols(benchmark::State& state) {
  Screen screen;
  libraries::kenstrel::Raster raster(screen.machine, platform::MakeFar(0x1000, 0));
  DrawSeriesChart(raster);
  for (auto _ : state) {
    auto picture = platform::display::RenderSymbols(screen.adapter.frame(), 160, 50);
    benchmark::DoNotOptimize(picture.cells.data());
  }
}
BENCHMARK(BM_RenderSymbols)->Unit(benchmark::kMillisecond);

// The series chart's frame with the texts of its axes, title and key line.
platform::devices::GraphicsFrame FrameWithTexts() {
  Screen screen;
  libraries::kenstrel::Raster raster(screen.machine, platform::MakeFar(0x1000, 0));
  DrawSeriesChart(raster);
  platform::devices::GraphicsFrame frame = screen.adapter.frame();
  for (int i = 0; i < 11; ++i) {
    frame.marks.push_back(TextMark(static_cast<int16_t>(52 + 56 * i), 304, 14, false, "1.5"));
    frame.marks.push_back(TextMark(35, static_cast<int16_t>(15 + 28 * i), 14, false, "450"));
  }
  frame.marks.push_back(TextMark(44, 2, 14, false, "Quorvex 1.0   statistics and charts"));
  frame.marks.push_back(TextMark(2, 190, 14, true, "UNITS"));
  frame.marks.push_back(TextMark(0, 336, 14, false, " Esc:leave  P:print  S:save as bitmap"));
  return frame;
}

void BM_RenderSymbolsWithTexts(benchmark::State& state) {
  const platform::devices::GraphicsFrame frame = FrameWithTexts();
  for (auto _ : state) {
    auto picture = platform::display::RenderSymbols(frame, 67, 25);
    benchmark::DoNotOptimize(picture.cells.data());
  }
}
BENCHMARK(BM_RenderSymbolsWithTexts)->Unit(benchmark::kMillisecond);

// Arguments: window columns, rows, cell width, height.
void BM_RenderSixels(benchmark::State& state) {
  using platform::display::PictureMethod;
  const platform::devices::GraphicsFrame frame = FrameWithTexts();
  const platform::display::CellSize cell = {static_cast<uint16_t>(state.range(2)),
                                            static_cast<uint16_t>(state.range(3))};
  const auto fit = platform::display::FitPicture(
      static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)), cell,
      PictureMethod::kSixels, platform::display::kXtermSixelLimit);
  for (auto _ : state) {
    auto escapes =
        platform::display::RenderPixels(frame, PictureMethod::kSixels, fit.columns, fit.rows, cell);
    benchmark::DoNotOptimize(escapes.data());
  }
}
BENCHMARK(BM_RenderSixels)
    ->Args({80, 25, 6, 13})
    ->Args({132, 50, 10, 20})
    ->Unit(benchmark::kMillisecond);

void BM_FrameMemset(benchmark::State& state) {
  std::vector<uint8_t> frame(640 * 350);
  for (auto _ : state) {
    std::memset(frame.data(), static_cast<int>(state.iterations() & 15), frame.size());
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_FrameMemset)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
