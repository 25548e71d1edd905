/*
 * Reduces pictures to 8-bit indexes into a palette. ReduceToPalette picks or builds the palette,
 * makes a lookup that answers the index and colour for an RGB value, and hands it to an engine
 * that walks the pixels. The engine, not the loop, owns the position: MapPixel moves Column on,
 * and NextRow must follow each row to reverse the direction. The Floyd-Steinberg engine also
 * spreads each pixel's colour error to its neighbours. For an optimised palette an octree first
 * gathers the picture's own colours.
 */
#include "Dithering.h"

#include <algorithm>
#include <cstdlib>

#include "ScreenInfo.h"

namespace {
constexpr int CubeLevels = 6, CubeStep = 51;
constexpr int NoMatch = 196608;  // more than any sum of channel differences
constexpr int OctreeLevels = 8;
constexpr int SystemColorsEach = 10;  // static colours at each end of a palette
}  // namespace

// Red varies slowest and blue fastest, the order TCubeColorLookup relies on to compute an index
// instead of searching: 6 * 6 * 6 = 216 entries.
std::shared_ptr<htmlview::TPalette> CubePalette() {
  auto palette = std::make_shared<htmlview::TPalette>();
  for (int r = 0; r < CubeLevels; ++r)
    for (int g = 0; g < CubeLevels; ++g)
      for (int b = 0; b < CubeLevels; ++b)
        palette->Entries.push_back({uint8_t(r * CubeStep), uint8_t(g * CubeStep), uint8_t(b * CubeStep), 0});
  return palette;
}

std::shared_ptr<htmlview::TPalette> StockDefaultPalette() {
  const std::vector<TPaletteEntry> system = SystemPaletteEntries();
  auto palette = std::make_shared<htmlview::TPalette>();
  palette->Entries.assign(system.begin(), system.begin() + SystemColorsEach);
  palette->Entries.insert(palette->Entries.end(), system.end() - SystemColorsEach, system.end());
  return palette;
}

// --- Lookups ---------------------------------------------------------------------------------

TFastColorLookup::TFastColorLookup(const htmlview::TPalette& palette) : Inverse(32768, -1) {
  Entries.assign(palette.Entries.begin(), palette.Entries.begin() + std::min<size_t>(palette.Entries.size(), 256));
  EntryCount = static_cast<int>(Entries.size());
  for (int i = 0; i < EntryCount; ++i) {
    const TPaletteEntry& e = Entries[i];
    int16_t& cell = Inverse[(e.Red >> 3) | ((e.Green >> 3) << 5) | ((e.Blue >> 3) << 10)];
    if (cell < 0) cell = static_cast<int16_t>(i);
  }
}

// A cell is searched once and its answer kept, so later colours with the same upper five bits get
// the entry nearest to the first one seen. Needs channels from 0 to 255 and at least one entry.
uint8_t TFastColorLookup::FindIndex(int red, int green, int blue, int& r, int& g, int& b) {
  int16_t& cell = Inverse[(red >> 3) | ((green >> 3) << 5) | ((blue >> 3) << 10)];
  if (cell < 0) {
    int best = NoMatch;
    cell = 0;
    for (int i = 0; i < EntryCount; ++i) {
      const TPaletteEntry& e = Entries[i];
      const int d = std::abs(red - e.Red) + std::abs(green - e.Green) + std::abs(blue - e.Blue);
      if (d < best) {
        best = d;
        cell = static_cast<int16_t>(i);
      }
    }
  }
  const TPaletteEntry& e = Entries[cell];
  r = e.Red;
  g = e.Green;
  b = e.Blue;
  return static_cast<uint8_t>(cell);
}

uint8_t TCubeColorLookup::FindIndex(int red, int green, int blue, int& r, int& g, int& b) {
  // A level is reached three below its value: 47 gives 0, 48 to 98 give 1 (51), and 255 gives 258
  // / 51 = 5.
  const int ri = (red + 3) / CubeStep, gi = (green + 3) / CubeStep, bi = (blue + 3) / CubeStep;
  r = ri * CubeStep;
  g = gi * CubeStep;
  b = bi * CubeStep;
  return static_cast<uint8_t>(bi + gi * CubeLevels + ri * CubeLevels * CubeLevels);
}

// --- Engines -------------------------------------------------------------------------------

uint8_t TDitherEngine::MapPixel(int red, int green, int blue, int& r, int& g, int& b) {
  const uint8_t index = Lookup.FindIndex(red, green, blue, r, g, b);
  Column += Step;
  return index;
}

void TDitherEngine::NextRow() {
  Step = -Step;
  Column = Step > 0 ? 0 : RowWidth - 1;
}

TFloydSteinbergEngine::TFloydSteinbergEngine(TColorLookup& lookup, int rowWidth) : TDitherEngine(lookup, rowWidth) {
  // Pixel x has its cell at x + 1; the spare cell at each end takes the error that falls outside
  // the row, so no edge test is needed.
  for (auto& row : Errors) row.assign(static_cast<size_t>(rowWidth) + 2, 0);
}

// The error is shared out in sixteenths: 7 to the next pixel, and 3, 5 and 1 to the row below
// (behind, under and ahead). Errors serves both rows: the cell at At + Step still belongs to this
// row, while the one at At is finished with and takes the next row's sum.
uint8_t TFloydSteinbergEngine::MapPixel(int red, int green, int blue, int& r, int& g, int& b) {
  const int input[3] = {red, green, blue};
  int value[3];
  for (int c = 0; c < 3; ++c) {
    // Integer division truncates toward zero, as the errors' sixteenths do.
    const int v = std::clamp(input[c] + (Errors[c][At + Step] + Carry[c] + 8) / 16, 0, 255);
    // The old carry has been used up above, so Carry can hold the adjusted value until the chosen
    // colour is known.
    Carry[c] = v;
    value[c] = v;
  }
  const uint8_t index = TDitherEngine::MapPixel(value[0], value[1], value[2], r, g, b);
  const int chosen[3] = {r, g, b};
  for (int c = 0; c < 3; ++c) {
    // With value 120 and the cube colour 102, d = 18: the next pixel gets 126, and below go 54, 90
    // and 18, together 16 * 18.
    const int d = Carry[c] - chosen[c];
    Errors[c][At] = BelowBehind[c] + 3 * d;
    BelowBehind[c] = Below[c] + 5 * d;
    Below[c] = d;
    Carry[c] = 7 * d;
  }
  At += Step;
  return index;
}

void TFloydSteinbergEngine::NextRow() {
  for (int c = 0; c < 3; ++c) {
    // The last pixel's cell is still owed its sum, which must be written before At and Step
    // change. Clearing the rest keeps error from passing round the turn.
    Errors[c][At] = BelowBehind[c];
    Carry[c] = Below[c] = BelowBehind[c] = 0;
  }
  TDitherEngine::NextRow();
  At = Step > 0 ? 0 : RowWidth + 1;
}

// --- Octree quantizer ----------------------------------------------------------------------

namespace {
struct TOctreeNode {
  bool Leaf = false;
  uint32_t Pixels = 0, SumRed = 0, SumGreen = 0, SumBlue = 0;
  TOctreeNode* NextReducible = nullptr;
  std::array<std::unique_ptr<TOctreeNode>, 8> Children;
};

// Builds a tree in which each level splits colours by one more bit of each channel; leaves hold
// sums whose averages become palette entries. Leaves are merged back to the limit after each
// pixel, so the result can depend on pixel order.
class TColorQuantizer {
public:
  TColorQuantizer(int colorLimit, int depth) : ColorLimit(colorLimit), Depth(std::clamp(depth, 1, OctreeLevels)) {}
  void ScanImage(const TBitmap& bitmap) {
    for (uint32_t p : bitmap.Pixels) {
      AddPixel(Root, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, 0);
      while (Leaves > ColorLimit) MergeLevel();
    }
  }
  void FillColorTable(std::vector<TPaletteEntry>& entries, size_t first) const {
    size_t at = first;
    Fill(Root.get(), entries, at);
  }

private:
  std::unique_ptr<TOctreeNode> Root;
  int Leaves = 0, ColorLimit, Depth;
  std::array<TOctreeNode*, OctreeLevels> ReducibleLists{};

  void AddPixel(std::unique_ptr<TOctreeNode>& node, int red, int green, int blue, int level) {
    if (!node) {
      node = std::make_unique<TOctreeNode>();
      node->Leaf = level == Depth;
      if (node->Leaf) {
        ++Leaves;
      } else {
        node->NextReducible = ReducibleLists[level];
        ReducibleLists[level] = node.get();
      }
    }
    if (node->Leaf) {
      ++node->Pixels;
      node->SumRed += red;
      node->SumGreen += green;
      node->SumBlue += blue;
      return;
    }
    // Leaves at Depth, at most 8, keep level within 0 to 7 here. For (200, 100, 50) the top bits
    // are 1, 0, 0, giving child 4; the next bits 1, 1, 0 give child 6.
    const int shift = 7 - level, mask = 0x80 >> level;
    const int child = (((red & mask) >> shift) << 2) | (((green & mask) >> shift) << 1) | ((blue & mask) >> shift);
    AddPixel(node->Children[child], red, green, blue, level + 1);
  }

  void MergeLevel() {
    // The deepest level with inner nodes is merged first, so that the node's children are all
    // leaves; an inner child would still be on its list when reset() frees it.
    int level = Depth - 1;
    while (level > 0 && !ReducibleLists[level]) --level;
    TOctreeNode* node = ReducibleLists[level];
    if (!node) {
      Leaves = ColorLimit;  // nothing left to merge
      return;
    }
    ReducibleLists[level] = node->NextReducible;
    int children = 0;
    for (auto& child : node->Children)
      if (child) {
        node->Pixels += child->Pixels;
        node->SumRed += child->SumRed;
        node->SumGreen += child->SumGreen;
        node->SumBlue += child->SumBlue;
        child.reset();
        ++children;
      }
    node->Leaf = true;
    // Three children turning into one leaf take 2 off the count; a single child takes off nothing,
    // which is why ScanImage calls this in a loop.
    Leaves += 1 - children;
  }

  static void Fill(const TOctreeNode* node, std::vector<TPaletteEntry>& entries, size_t& at) {
    if (!node) return;
    if (node->Leaf) {
      if (at < entries.size()) {
        const uint32_t n = node->Pixels;
        entries[at] = {uint8_t(n ? node->SumRed / n : 0), uint8_t(n ? node->SumGreen / n : 0),
                       uint8_t(n ? node->SumBlue / n : 0), 0};
      }
      ++at;
      return;
    }
    for (const auto& child : node->Children) Fill(child.get(), entries, at);
  }
};
}  // namespace

std::shared_ptr<htmlview::TPalette> BuildOptimizedPalette(const TBitmap& bitmap, int colors, int colorBits,
                                                bool withSystemColors) {
  auto palette = std::make_shared<htmlview::TPalette>();
  if (withSystemColors) {
    palette->Entries.resize(256);
    const std::shared_ptr<htmlview::TPalette> stock = StockDefaultPalette();
    std::copy(stock->Entries.begin(), stock->Entries.begin() + SystemColorsEach, palette->Entries.begin());
    std::copy(stock->Entries.end() - SystemColorsEach, stock->Entries.end(),
              palette->Entries.end() - SystemColorsEach);
    // Ten system colours at each end leave 256 - 20 = 236 places; colors is not used in this
    // branch.
    TColorQuantizer quantizer(256 - 2 * SystemColorsEach, colorBits);
    quantizer.ScanImage(bitmap);
    std::vector<TPaletteEntry> own(256 - 2 * SystemColorsEach);
    quantizer.FillColorTable(own, 0);
    std::copy(own.begin(), own.end(), palette->Entries.begin() + SystemColorsEach);
  } else {
    palette->Entries.resize(static_cast<size_t>(std::clamp(colors, 0, 256)));
    TColorQuantizer quantizer(colors, colorBits);
    quantizer.ScanImage(bitmap);
    quantizer.FillColorTable(palette->Entries, 0);
  }
  return palette;
}

// --- Reduction --------------------------------------------------------------------------------

std::shared_ptr<TBitmap> ReduceToPalette(const TBitmap& bitmap, int reduction, int dither) {
  auto result = std::make_shared<TBitmap>(bitmap);
  if (reduction == rdNone) {
    result->PixelBits = 24;
    result->Indexes.clear();
    result->Palette.reset();
    return result;
  }
  const int w = bitmap.Width(), h = bitmap.Height();
  result->SetSize(w, h);
  result->PixelBits = 8;
  result->DeviceDependent = false;
  result->Palette.reset();
  result->Indexes.assign(static_cast<size_t>(w) * h, 0);
  std::shared_ptr<htmlview::TPalette> palette;
  switch (reduction) {
    case rdSystem: palette = StockDefaultPalette(); break;
    case rdCube: palette = CubePalette(); break;
    case rdScreen: palette = CopyPalette(ScreenPalette()); break;
    case rdOptimized: palette = BuildOptimizedPalette(bitmap, 256, 8, true); break;
    default: return result;
  }
  if (!palette) palette = std::make_shared<htmlview::TPalette>();
  result->Palette = palette;
  std::unique_ptr<TColorLookup> lookup;
  if (reduction == rdCube)
    lookup = std::make_unique<TCubeColorLookup>();
  else
    lookup = std::make_unique<TFastColorLookup>(*palette);
  // FindIndex reads an entry even when nothing matched, so an empty palette must not get past
  // here.
  if (lookup->EntryCount == 0) return result;
  std::unique_ptr<TDitherEngine> engine;
  if (dither == dmNearest)
    engine = std::make_unique<TDitherEngine>(*lookup, w);
  else if (dither == dmFloydSteinberg)
    engine = std::make_unique<TFloydSteinbergEngine>(*lookup, w);
  else
    return result;
  for (int y = 0; y < h; ++y) {
    const uint32_t* source = bitmap.Pixels.data() + static_cast<size_t>(y) * w;
    uint8_t* target = result->Indexes.data() + static_cast<size_t>(y) * w;
    uint32_t* colours = result->Pixels.data() + static_cast<size_t>(y) * w;
    // MapPixel moves Column, which ends at w going forward and at -1 going backward; both stop the
    // loop.
    for (int x = engine->Column; x >= 0 && x < w; x = engine->Column) {
      const uint32_t p = source[x];
      int r = 0, g = 0, b = 0;
      target[x] = engine->MapPixel((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, r, g, b);
      colours[x] = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    }
    engine->NextRow();
  }
  return result;
}

std::shared_ptr<TBitmap> ReduceForScreen(const TBitmap& bitmap) {
  if (bitmap.Empty()) return nullptr;
  // A device-dependent bitmap is copied as it is, without another reduction.
  if (bitmap.DeviceDependent) return std::make_shared<TBitmap>(bitmap);
  return ReduceToPalette(bitmap, ScreenColorBits() < 8 ? rdSystem : rdScreen, dmFloydSteinberg);
}

int RowBytes(int bits, int bitsPerPixel, int alignment) {
  // alignment is in bits and must be a power of two for the mask to work. Five pixels of 24 bits
  // aligned to 32 give (120 + 31) & ~31 = 128 bits, or 16 bytes.
  return ((bits * bitsPerPixel + alignment - 1) & ~(alignment - 1)) / 8;
}
