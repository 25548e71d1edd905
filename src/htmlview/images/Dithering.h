#pragma once
// Colour reduction for screens of 256 colours or fewer: true-colour
// bitmaps become 8-bit palette bitmaps (TBitmap::Indexes, with Pixels
// holding the palette colours), through a palette (the 20 static colours,
// the 6-level colour cube, the viewer's palette or an octree-optimised
// one), by nearest colour or serpentine Floyd-Steinberg error diffusion.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Pictures.h"

// The 216-entry colour cube: entry r * 36 + g * 6 + b is (51r, 51g, 51b).
std::shared_ptr<htmlview::TPalette> CubePalette();
// The 20 static colours of the system's default palette.
std::shared_ptr<htmlview::TPalette> StockDefaultPalette();

class TColorLookup {
public:
  virtual ~TColorLookup() = default;
  int EntryCount = 0;
  // The index of the entry for a colour, and that entry's colour.
  virtual uint8_t FindIndex(int red, int green, int blue, int& r, int& g, int& b) = 0;
};

// Nearest entry by the sum of channel differences, remembered per colour
// of 15 bits (the first entry wins ties).
class TFastColorLookup : public TColorLookup {
public:
  explicit TFastColorLookup(const htmlview::TPalette& palette);
  uint8_t FindIndex(int red, int green, int blue, int& r, int& g, int& b) override;

private:
  std::vector<TPaletteEntry> Entries;
  std::vector<int16_t> Inverse;  // 32768 cells, -1 until looked up
};

// The colour cube, by arithmetic.
class TCubeColorLookup : public TColorLookup {
public:
  TCubeColorLookup() { EntryCount = 216; }
  uint8_t FindIndex(int red, int green, int blue, int& r, int& g, int& b) override;
};

// Nearest colour, rows alternately left to right and right to left.
class TDitherEngine {
public:
  TDitherEngine(TColorLookup& lookup, int rowWidth) : Lookup(lookup), RowWidth(rowWidth) {}
  virtual ~TDitherEngine() = default;
  TColorLookup& Lookup;
  int Step = 1, Column = 0, RowWidth;
  virtual uint8_t MapPixel(int red, int green, int blue, int& r, int& g, int& b);
  virtual void NextRow();
};

// Floyd-Steinberg error diffusion in sixteenths, integers throughout.
class TFloydSteinbergEngine : public TDitherEngine {
public:
  TFloydSteinbergEngine(TColorLookup& lookup, int rowWidth);
  uint8_t MapPixel(int red, int green, int blue, int& r, int& g, int& b) override;
  void NextRow() override;

private:
  std::array<std::vector<int>, 3> Errors;
  int At = 0;  // the current column's cell in the error rows
  std::array<int, 3> Carry{}, Below{}, BelowBehind{};
};

// An octree quantizer's palette for a picture: colors entries (with the
// 20 static colours around 236 of its own when withSystemColors).
std::shared_ptr<htmlview::TPalette> BuildOptimizedPalette(const TBitmap& bitmap, int colors, int colorBits,
                                                bool withSystemColors);

enum TReduction { rdNone = 0, rdSystem = 1, rdCube = 3, rdScreen = 4, rdOptimized = 5 };
enum TDitherMode { dmNearest = 0, dmFloydSteinberg = 1 };
// A new 8-bit bitmap of the picture in the reduction's palette; rdNone
// gives a 24-bit copy. An unknown reduction or dither mode, or a palette
// without entries, gives the 8-bit bitmap unfilled.
std::shared_ptr<TBitmap> ReduceToPalette(const TBitmap& bitmap, int reduction, int dither);
// For screens of 8 bits or fewer: the system colours below 8 bits, the
// viewer's palette at 8, with Floyd-Steinberg; a device-dependent bitmap
// is copied as it is. Null for an empty bitmap.
std::shared_ptr<TBitmap> ReduceForScreen(const TBitmap& bitmap);

// Bytes of a row of bits pixels of bitsPerPixel, padded to alignment bits.
int RowBytes(int bits, int bitsPerPixel, int alignment);
