#pragma once
// The pictures of result pages: bitmaps (BMP and JPEG, decoded into 32-bit
// pixels), metafile pictures (the graphs) with the bitmaps that tiling and
// printing need, the screen palette of 8-bit screens, and the stock
// pictures shown for pictures that are pending or failed to load.
//
// Pictures are shared through std::shared_ptr: the cache, image objects and
// print copies each hold a reference, so no picture goes away under a
// document that still draws it.
//
// The engine has no raster device of its own: decoding BMP files and
// rendering a metafile into pixels go through TPictureServices, which the
// viewer control installs (InstallQtPictureServices). Without them those
// steps fail the way a bad file fails: no picture.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Canvas.h"
#include "Metafile.h"

class TMemoryStream;

// Palette entries (red, green, blue, flags) and a palette of up to 256.
struct TPaletteEntry {
  uint8_t Red = 0, Green = 0, Blue = 0, Flags = 0;
  bool operator==(const TPaletteEntry&) const = default;
};
namespace htmlview {
struct TPalette {
  uint16_t Version = 0x300;
  std::vector<TPaletteEntry> Entries;
};
}  // namespace htmlview

class TPicture {
public:
  virtual ~TPicture() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

// Pixels are 0xAARRGGBB, row-major from the top. Decoded pictures are
// opaque (alpha 255); transparency comes from a separate mask, a
// Monochrome bitmap white (0xFFFFFFFF) where transparent and black
// (0xFF000000) where opaque.
class TBitmap : public TPicture {
public:
  TBitmap() = default;
  TBitmap(int width, int height, uint32_t fill = 0xFF000000u);
  int Width() const override { return W; }
  int Height() const override { return H; }
  void SetSize(int width, int height, uint32_t fill = 0xFF000000u);
  uint32_t Pixel(int x, int y) const { return Pixels[static_cast<size_t>(y) * W + x]; }
  void SetPixel(int x, int y, uint32_t argb) { Pixels[static_cast<size_t>(y) * W + x] = argb; }
  void Fill(uint32_t argb);
  bool Empty() const { return W <= 0 || H <= 0; }

  std::vector<uint32_t> Pixels;
  // Bits per pixel of the stored picture (1, 4, 8, 16, 24 or 32); what the
  // screen adaptation looks at. The pixels are 32-bit whatever it says.
  int PixelBits = 32;
  // Held as a device-dependent bitmap (made for the screen) rather than a
  // device-independent one.
  bool DeviceDependent = false;
  bool Monochrome = false;
  bool Greyscale = false;  // decoded from a greyscale source
  std::shared_ptr<htmlview::TPalette> Palette;
  // Palette indexes of a colour-reduced picture (one per pixel; empty
  // otherwise); Pixels then hold the palette's colours.
  std::vector<uint8_t> Indexes;
  // A fixed transparent colour (TColor); clNone lets the lower-left pixel
  // decide, the framework's automatic choice.
  TColor TransparentColor = clNone;

private:
  int W = 0, H = 0;
};

// Asks the system to back a large buffer that is about to be written with
// huge pages: a picture of tens of megabytes otherwise takes one page
// fault per 4 KB on first write, which cost more than decoding it. Only a
// hint; nothing changes where the system has no such pages.
void AdviseLargeBuffer(void* data, size_t bytes);

// The largest picture the decoders make (64 mega-pixels, 256 MB of
// pixels): bigger ones fail to load, so a small damaged file that claims a
// huge size cannot exhaust memory.
constexpr uint64_t MaxPicturePixels = uint64_t{1} << 26;

// 0xAARRGGBB of an opaque TColor (system colours resolved) and back.
uint32_t ArgbOf(TColor color);
TColor ColorOfArgb(uint32_t argb);
constexpr uint32_t MaskTransparent = 0xFFFFFFFFu;
constexpr uint32_t MaskOpaque = 0xFF000000u;

// A metafile picture (a graph). The three bitmaps are made on first
// request and kept; they do not follow later changes of the metafile.
class ThtMetaFile : public TPicture {
public:
  TMetafile Metafile;
  int Width() const override { return Metafile.Width; }
  int Height() const override { return Metafile.Height; }

  // The picture drawn on black, and its mask (opaque where the metafile
  // painted). Both are made together; null when rendering failed (the next
  // request tries again).
  TBitmap* MetaBitmap();
  TBitmap* MetaMask();
  // The picture drawn on white; null when rendering failed.
  TBitmap* WhiteBitmap();

private:
  std::unique_ptr<TBitmap> OnBlack, Mask, OnWhite;
  void MakeMetaBitmaps();
};

// What the engine cannot do without a raster device; installed by the
// viewer control. Both answer false on failure and never throw.
struct TPictureServices {
  // Decodes a BMP file (data, size) into bitmap (pixels, PixelBits).
  std::function<bool(const uint8_t* data, size_t size, TBitmap& bitmap)> DecodeBmp;
  // Renders draw() onto a width x height bitmap first filled with the
  // background (0xAARRGGBB), without antialiasing, so colours stay exact.
  std::function<bool(int width, int height, uint32_t background, const std::function<void(TCanvas&)>& draw,
                     TBitmap& bitmap)>
      Render;
};
TPictureServices& PictureServices();

// --- Screen palette ---------------------------------------------------------------
// The viewer's palette on 8-bit screens (null on deeper screens): the
// system colours in entries 0-9 and 246-255, a 6-level colour cube without
// white in 10-224, greys in 225-244, near-white in 245. systemEntries are
// the screen's 256 system palette entries (missing ones count as black).
std::shared_ptr<htmlview::TPalette> BuildScreenPalette(const std::vector<TPaletteEntry>& systemEntries);
// The 256 entries of an 8-bit screen's system palette: the 20 static
// colours in 0-9 and 246-255, black between.
std::vector<TPaletteEntry> SystemPaletteEntries();
// The palette in force: built by InitPictureUnit on 8-bit screens.
const std::shared_ptr<htmlview::TPalette>& ScreenPalette();
// A new palette with the entries of source (at most 256); null on screens
// of more than 8 bits or when source has no entries.
std::shared_ptr<htmlview::TPalette> CopyPalette(const std::shared_ptr<htmlview::TPalette>& source);

// --- Stock pictures ---------------------------------------------------------------
// Set up once by the first InitPictureUnit call (the screen's colour bits
// come from ScreenInfo.h); later calls only count, FinishPictureUnit counts
// back and frees them at 0. The accessors initialise on first use.
void InitPictureUnit();
void FinishPictureUnit();
// 16 x 16, shown for pictures not shown or not yet delivered.
const std::shared_ptr<TBitmap>& PlaceholderBitmap();
// 16 x 16 with its mask, shown for pictures that failed to load.
const std::shared_ptr<TBitmap>& ErrorBitmap();
const std::shared_ptr<TBitmap>& ErrorMaskBitmap();
// An image-request handler that answers this very stream says the picture
// comes later.
TMemoryStream* PendingImageStream();
