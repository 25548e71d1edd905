#pragma once
// The screenshot's file: the captured pixels are reduced to at most 256
// colours with an octree (every pixel inserted in order, the deepest
// reducible node merged whenever a 257th leaf appears) and written as an
// 8-bit palette PNG: IHDR, a full 256-entry PLTE, IDAT chunks of exactly
// 262,143 bytes cut from one level-9 zlib stream and a shorter last one,
// IEND. Qt-free; the capture itself lives with the dialogs.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace crashreport {

// Rows are padded to a multiple of 4 pixels (and bytes), as the capture
// bitmap is; the padding columns take part in the colour reduction.
constexpr int PaddedRowWidth(int width) { return (width + 3) / 4 * 4; }

// The captured screen: Width x Height pixels (each at least 1), top row
// first, Stride = PaddedRowWidth(Width) pixels per row, 0x00RRGGBB.
struct TCapturedPixels {
  int Width = 1, Height = 1;
  int Stride = 4;
  std::vector<uint32_t> Rgb;
  // A black capture of that size (0 becomes 1).
  static TCapturedPixels Black(int width, int height);
};

struct TPaletteEntry {
  uint8_t Red = 0, Green = 0, Blue = 0;
  bool operator==(const TPaletteEntry&) const = default;
};

// Colour reduction. Holds at most 256 leaves after every Insert, so its
// memory is bounded whatever the number of pixels.
class TColourOctree {
public:
  TColourOctree();
  void Insert(uint8_t red, uint8_t green, uint8_t blue);
  int LeafCount() const { return Leaves; }
  // The leaves' mean colours in depth-first child order 0..7; entries
  // after the last leaf stay black.
  std::array<TPaletteEntry, 256> Palette() const;

private:
  struct TNode {
    bool Leaf = false;
    uint32_t Count = 0;
    uint64_t Red = 0, Green = 0, Blue = 0;
    int NextReducible = -1;
    int Children[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  };
  int NewNode(int depth);
  void FreeSubtree(int node);
  void ReduceOnce();
  std::vector<TNode> Nodes;
  std::vector<int> FreeNodes;
  int Reducible[8];
  int Leaves = 0;
  int Root;
};

// 8-bit palette image: Width x Height, rows RowBytes = PaddedRowWidth(Width)
// apart, top row first.
struct TIndexedImage {
  int Width = 1, Height = 1, RowBytes = 4;
  std::array<TPaletteEntry, 256> Palette{};
  std::vector<uint8_t> Pixels;
};

// Reduces the capture and maps every pixel to its nearest palette colour
// (smallest squared RGB distance, the lowest index on a tie).
TIndexedImage ReduceTo256Colours(const TCapturedPixels& pixels);

// The bytes of the PNG file.
constexpr size_t IdatBufferSize = 0x3FFFF;
std::string WritePalettePng(const TIndexedImage& image);
// PNG's CRC-32 of the bytes (table built on first use).
uint32_t PngCrc(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu);

// Writes the PNG under fileName; nothing for an empty name. A failing
// write leaves no file and raises nothing; false then.
bool SaveScreenshotFile(const TCapturedPixels& pixels, const std::string& fileName);

}  // namespace crashreport
