// libFuzzer target: any bytes handed to the metafile player must neither
// crash it nor read outside them. Built only with -DQUILL_FUZZ=ON and clang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Metafile.h"
#include "MetafilePlayer.h"

namespace {
// Draws nothing; touches every argument so the sanitizers see them used.
class TNullCanvas : public TCanvas {
public:
  uint64_t Sum = 0;
  void DrawLine(int x1, int y1, int x2, int y2) override { Sum += x1 + y1 + x2 + y2; }
  void Rectangle(int x1, int y1, int x2, int y2) override { Sum += x1 + y1 + x2 + y2; }
  void FillRect(const TRect& r) override { Sum += r.Left + r.Bottom; }
  void Ellipse(int x1, int y1, int x2, int y2) override { Sum += x1 + y1 + x2 + y2; }
  void Polygon(const std::vector<TPoint>& p) override { Sum += p.size() ? p.back().X : 0; }
  void Polyline(const std::vector<TPoint>& p) override { Sum += p.size() ? p.back().Y : 0; }
  void SetPixel(int x, int y, TColor c) override { Sum += x + y + c; }
  void TextOut(int x, int y, const std::string& t) override { Sum += x + y + t.size() + Font.Height; }
  void TextRect(const TRect& r, int x, int y, const std::string& t) override {
    Sum += r.Left + x + y + t.size();
  }
  TSize TextExtent(const std::string& t) override { return {static_cast<int>(t.size()), 10}; }
  int FontAscent() override { return 8; }
  int FontDescent() override { return 2; }
  void StretchDrawPixels(const TRect& r, const std::vector<uint32_t>& argb, int w, int h) override {
    Sum += r.Left + argb.size() + (argb.empty() ? 0 : argb[static_cast<size_t>(w) * h - 1]);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so reading past the end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  TNullCanvas canvas;
  PlayMetafile(canvas, bytes.data(), bytes.size(), Rect(0, 0, 640, 480));
  TMetafile mf;
  try {
    mf.LoadFromBytes(bytes);
  } catch (const EMetafileError&) {
  }
  return 0;
}
