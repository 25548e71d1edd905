// A 1920 x 1080 screen through the octree to PNG bytes (the aim: well
// under a second, since it runs while the user waits for the dialog).
// Two screens: a desktop-like one (flat panels, a gradient caption, text
// strokes) and the worst case, every pixel a random colour.
#include <benchmark/benchmark.h>

#include <random>

#include "ui/ScreenshotPng.h"

using namespace crashreport;

namespace {

TCapturedPixels DesktopScreen() {
  TCapturedPixels p = TCapturedPixels::Black(1920, 1080);
  std::mt19937 random(11);
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) {
      uint32_t c = 0xD4D0C8;  // panels
      if (y < 30) c = uint32_t(130 - y) << 16 | uint32_t(155 - y) << 8 | uint32_t(194 - y);  // caption
      else if (x > 200 && x < 1700 && y > 100 && y < 1000) {
        c = 0xFFFFFF;  // a grid of text
        if ((y / 16) % 2 == 0 && (x % 9) < 5 && (y % 16) > 3 && (y % 16) < 13 && (random() & 3)) c = 0x202020 + (random() & 0x0F0F0F);
      }
      p.Rgb[size_t(y) * p.Stride + x] = c;
    }
  return p;
}

TCapturedPixels RandomScreen() {
  TCapturedPixels p = TCapturedPixels::Black(1920, 1080);
  std::mt19937 random(3);
  for (uint32_t& c : p.Rgb) c = random() & 0xFFFFFF;
  return p;
}

void BM_DesktopScreenToPng(benchmark::State& state) {
  const TCapturedPixels screen = DesktopScreen();
  for (auto _ : state) benchmark::DoNotOptimize(WritePalettePng(ReduceTo256Colours(screen)));
}
BENCHMARK(BM_DesktopScreenToPng)->Unit(benchmark::kMillisecond);

// The two halves of the desktop screen's figure.
void BM_DesktopScreenReduce(benchmark::State& state) {
  const TCapturedPixels screen = DesktopScreen();
  for (auto _ : state) benchmark::DoNotOptimize(ReduceTo256Colours(screen));
}
BENCHMARK(BM_DesktopScreenReduce)->Unit(benchmark::kMillisecond);

void BM_RandomScreenToPng(benchmark::State& state) {
  const TCapturedPixels screen = RandomScreen();
  for (auto _ : state) benchmark::DoNotOptimize(WritePalettePng(ReduceTo256Colours(screen)));
}
BENCHMARK(BM_RandomScreenToPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
