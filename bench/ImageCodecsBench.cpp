// Picture decoding and colour reduction: PNG decoding (2000 x 2000 RGB,
// interlaced RGBA, palette and 16-bit grey, and a 4000 x 3000 photograph)
// beside Qt's own reader
// (libpng) on the same bytes; GIF decoding with frame composition (100
// frames of 640 x 480) beside Qt's GIF reader, with peak memory; dithering
// 2000 x 2000 to the colour cube and an octree palette, nearest and
// Floyd-Steinberg; and one pointer move over the 20,000-line report.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Dithering.h"
#include "GifImage.h"
#include "HtmlPane.h"
#include "HtmlViewReport.h"
#include "PngPicture.h"
#include "Streams.h"

namespace {
constexpr int Side = 2000;

std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  return Be32(uint32_t(data.size())) + body + Be32(PngCrc(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// A PNG of smooth noise-free content (a photograph-like gradient with
// detail), written here so every type, depth and interlacing is possible.
std::string MakePng(int colorType, int depth, bool interlaced) {
  const int channels = colorType == 2 ? 3 : colorType == 6 ? 4 : 1;
  const int bytesPer = channels * depth / 8;
  auto sample = [&](int x, int y, int c) -> uint32_t {
    const uint32_t v = uint32_t(x * 7 + y * 3 + c * 50 + ((x * y) >> 6)) & 0xFFFF;
    return depth == 16 ? v * 37 & 0xFFFF : v & 0xFF;
  };
  static constexpr int passes[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                       {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
  static constexpr int whole[1][4] = {{0, 0, 1, 1}};
  std::string raw;
  for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
    const int* pass = interlaced ? passes[p] : whole[0];
    for (int y = pass[0]; y < Side; y += pass[2]) {
      raw.push_back(1);  // Sub
      std::string row;
      for (int x = pass[1]; x < Side; x += pass[3])
        for (int c = 0; c < channels; ++c) {
          const uint32_t v = sample(x, y, c);
          if (depth == 16) row.push_back(char(v >> 8));
          row.push_back(char(v & 0xFF));
        }
      for (size_t i = row.size(); i-- > size_t(bytesPer);) row[i] = char(row[i] - row[i - bytesPer]);
      raw += row;
    }
  }
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
  packed.resize(size);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += Chunk("IHDR", Be32(Side) + Be32(Side) + std::string{char(depth), char(colorType), 0, 0, char(interlaced)});
  if (colorType == 3) {
    std::string plte;
    for (int i = 0; i < 256; ++i) plte += std::string{char(i), char(255 - i), char(i * 3)};
    png += Chunk("PLTE", plte);
  }
  return png + Chunk("IDAT", packed) + Chunk("IEND", "");
}

// A photograph-sized picture as cameras and scanners write it: 4000 x 3000
// RGB, smooth shading with sensor noise, each row filtered with the type
// that gives the smallest sum of absolute bytes (as libpng chooses), zlib
// level 6; about 28 MB.
std::string MakePhotoPng() {
  constexpr int W = 4000, H = 3000;
  const size_t rowBytes = size_t(W) * 3;
  std::vector<uint8_t> prev(rowBytes, 0), row(rowBytes), trial(rowBytes), best(rowBytes);
  std::string raw;
  raw.reserve((rowBytes + 1) * H);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c) {
        const double shade = 128 + 90 * std::sin(x / 700.0 + c) * std::cos(y / 500.0 - c);
        const double noise = 40 * (Uniform(7, (uint64_t(y) * W + x) * 3 + c) - 0.5);
        row[3 * x + c] = uint8_t(std::clamp(int(shade + noise), 0, 255));
      }
    uint64_t bestSum = UINT64_MAX;
    uint8_t bestType = 0;
    for (uint8_t type = 0; type <= 4; ++type) {
      uint64_t sum = 0;
      for (size_t i = 0; i < rowBytes; ++i) {
        const int a = i >= 3 ? row[i - 3] : 0, b = prev[i], c = i >= 3 ? prev[i - 3] : 0;
        int predicted = 0;
        if (type == 1) predicted = a;
        if (type == 2) predicted = b;
        if (type == 3) predicted = (a + b) >> 1;
        if (type == 4) {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        trial[i] = uint8_t(row[i] - predicted);
        sum += std::abs(int(int8_t(trial[i])));
      }
      if (sum < bestSum) bestSum = sum, bestType = type, best.swap(trial);
    }
    raw.push_back(char(bestType));
    raw.append(reinterpret_cast<const char*>(best.data()), rowBytes);
    prev.swap(row);
  }
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
  packed.resize(size);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += Chunk("IHDR", Be32(W) + Be32(H) + std::string{8, 2, 0, 0, 0});
  // Written as encoders write it: image data in chunks of 64 KB.
  for (size_t at = 0; at < packed.size(); at += 65536) png += Chunk("IDAT", packed.substr(at, 65536));
  return png + Chunk("IEND", "");
}

struct TPngCase {
  int ColorType, Depth;
  bool Interlaced;
};
const TPngCase PngCases[] = {{2, 8, false}, {6, 8, true}, {3, 8, false}, {0, 16, false}};
constexpr int PhotoCase = 4;
// The cases' files are also written to the temporary folder as
// quill_png_bench_<case>.png, where the peer runner (bench/peers) reads them.
const std::string& PngBytes(int i) {
  static std::string bytes[5];
  if (bytes[i].empty()) {
    bytes[i] = i == PhotoCase ? MakePhotoPng()
                              : MakePng(PngCases[i].ColorType, PngCases[i].Depth, PngCases[i].Interlaced);
    const auto file = std::filesystem::temp_directory_path() / ("quill_png_bench_" + std::to_string(i) + ".png");
    std::ofstream(file, std::ios::binary) << bytes[i];
  }
  return bytes[i];
}

void SetBytes(benchmark::State& state, int i) {
  // Decoded megabytes of 32-bit pixels a second, comparable across readers.
  const int64_t pixels = i == PhotoCase ? int64_t(4000) * 3000 : int64_t(Side) * Side;
  state.SetBytesProcessed(int64_t(state.iterations()) * pixels * 4);
}

// range(0): the case (0 RGB8, 1 RGBA8 interlaced, 2 palette, 3 grey 16,
// 4 the 4000 x 3000 photograph).
void BM_PngDecode(benchmark::State& state) {
  const std::string& bytes = PngBytes(int(state.range(0)));
  const TPeakMemory peak;
  for (auto _ : state) {
    // Qt reads the bytes in place; the copy into a stream is not decoding.
    state.PauseTiming();
    TMemoryStream stream(bytes);
    state.ResumeTiming();
    TPngPicture png;
    png.LoadFromStream(stream);
    benchmark::DoNotOptimize(png.Pixels.data());
  }
  SetBytes(state, int(state.range(0)));
  peak.Report(state);
}
BENCHMARK(BM_PngDecode)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_PngDecodeQt(benchmark::State& state) {
  const std::string& bytes = PngBytes(int(state.range(0)));
  const QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
  const TPeakMemory peak;
  for (auto _ : state) {
    QImage image = QImage::fromData(data, "PNG");
    if (image.isNull()) state.SkipWithError("Qt read nothing");
    benchmark::DoNotOptimize(image.constBits());
  }
  SetBytes(state, int(state.range(0)));
  peak.Report(state);
}
BENCHMARK(BM_PngDecodeQt)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// --- GIF -----------------------------------------------------------------------------------

constexpr int GifW = 640, GifH = 480, GifFrames = 100;

// LZW data without compression (a clear code before the table would grow).
std::string Lzw(const std::vector<uint8_t>& pixels) {
  const int clear = 256, size = 9;
  std::string bytes;
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](int code) {
    acc |= uint32_t(code) << bits;
    for (bits += size; bits >= 8; bits -= 8, acc >>= 8) bytes.push_back(char(acc & 0xFF));
  };
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % (clear - 2) == 0) put(clear);
    put(pixels[i]);
  }
  put(clear + 1);
  if (bits) bytes.push_back(char(acc & 0xFF));
  std::string blocks;
  for (size_t at = 0; at < bytes.size(); at += 255) {
    const std::string piece = bytes.substr(at, 255);
    blocks += char(piece.size()) + piece;
  }
  return blocks + '\0';
}

const std::string& AnimatedGif() {
  static std::string gif;
  if (!gif.empty()) return gif;
  auto le16 = [](int v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  gif = "GIF89a" + le16(GifW) + le16(GifH) + char(0xF7) + '\0' + '\0';
  for (int i = 0; i < 256; ++i) gif += std::string{char(i), char(i * 7), char(255 - i)};
  gif += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\0\0\0", 19);
  for (int f = 0; f < GifFrames; ++f) {
    // Each frame repaints a band of the picture, keeping the rest.
    const int top = (f * 37) % (GifH - 120), h = f == 0 ? GifH : 120;
    std::vector<uint8_t> pixels(size_t(GifW) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < GifW; ++x) pixels[size_t(y) * GifW + x] = uint8_t(x / 4 + y + f);
    gif += std::string("\x21\xf9\x04\x04\x05\x00\x00\x00", 8);
    gif += ',' + le16(0) + le16(f == 0 ? 0 : top) + le16(GifW) + le16(h) + '\0' + char(8) + Lzw(pixels);
  }
  gif += ';';
  return gif;
}

void BM_GifDecodeAndCompose(benchmark::State& state) {
  const std::string& gif = AnimatedGif();
  TPeakMemory peak;
  for (auto _ : state) {
    bool single = true;
    auto image = ReadGifData(reinterpret_cast<const uint8_t*>(gif.data()), gif.size(), single);
    if (!image || image->FrameTotal != GifFrames) state.SkipWithError("no animation");
    benchmark::DoNotOptimize(image);
  }
  peak.Report(state);
  state.counters["frames_per_s"] = benchmark::Counter(double(GifFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GifDecodeAndCompose)->Unit(benchmark::kMillisecond);

void BM_GifDecodeQt(benchmark::State& state) {
  const std::string& gif = AnimatedGif();
  const QByteArray data = QByteArray::fromRawData(gif.data(), qsizetype(gif.size()));
  TPeakMemory peak;
  for (auto _ : state) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "GIF");
    std::vector<QImage> frames;
    for (QImage frame; reader.read(&frame);) frames.push_back(frame);
    if (int(frames.size()) != GifFrames) state.SkipWithError("Qt read another frame count");
    benchmark::DoNotOptimize(frames);
  }
  peak.Report(state);
  state.counters["frames_per_s"] = benchmark::Counter(double(GifFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GifDecodeQt)->Unit(benchmark::kMillisecond);

// --- Dithering -----------------------------------------------------------------------------

const TBitmap& Photo() {
  static TBitmap photo = [] {
    TBitmap b(Side, Side);
    for (int y = 0; y < Side; ++y)
      for (int x = 0; x < Side; ++x)
        b.SetPixel(x, y, 0xFF000000u | uint32_t((x * 255) / Side) << 16 | uint32_t((y * 255) / Side) << 8 |
                             uint32_t(((x ^ y) >> 3) & 0xFF));
    return b;
  }();
  return photo;
}

// range(0): palette (3 cube, 5 octree), range(1): 0 nearest, 1 Floyd-Steinberg.
void BM_Dither(benchmark::State& state) {
  for (auto _ : state) {
    auto reduced = ReduceToPalette(Photo(), int(state.range(0)), int(state.range(1)));
    benchmark::DoNotOptimize(reduced->Indexes.data());
  }
  state.counters["Mpx_per_s"] =
      benchmark::Counter(double(Side) * Side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Dither)->ArgsProduct({{rdCube, rdOptimized}, {dmNearest, dmFloydSteinberg}})->Unit(benchmark::kMillisecond);

// --- The pointer over the long report --------------------------------------------------------

void BM_PointerMoveLongReport(benchmark::State& state) {
  auto pane = MakeReportViewer();
  TMemoryStream stream(ReportHtmlOf(LongResultLog, 20000));
  pane->LoadFromMemoryStream(stream, "");
  pane->SetVerticalPosition(pane->GetVerticalMaximum() / 2);
  pane->PaintPanel->grab();  // text is hit where it was painted
  int i = 0;
  for (auto _ : state) {
    const int y = 20 + (++i * 37) % (ReportViewHeight - 40);
    pane->PanelMouseMove(Qt::NoButton, Qt::NoModifier, 30 + (i * 53) % 400, y);
  }
}
BENCHMARK(BM_PointerMoveLongReport)->Unit(benchmark::kMicrosecond);
}  // namespace
