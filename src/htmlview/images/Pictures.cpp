/*
 * Holds the pixel storage of bitmaps, the rendering of metafiles into bitmaps, the palette for
 * 8-bit screens and the stock pictures. A metafile picture renders itself through the Render
 * service when a bitmap is first requested, then keeps the result. Palette, stock pictures and the
 * pending stream sit in one static state with a use count: InitPictureUnit builds them on the
 * first call, FinishPictureUnit frees them on the last, and the accessors go through Ready, which
 * initialises when the count is 0.
 */
#include "Pictures.h"

#include <sys/mman.h>

#include "ImageLoading.h"
#include "MetafilePlayer.h"
#include "ScreenInfo.h"
#include "Streams.h"

// --- Bitmaps --------------------------------------------------------------------------

TBitmap::TBitmap(int width, int height, uint32_t fill) { SetSize(width, height, fill); }

// Negative sizes become 0, and every pixel is set to fill, so no earlier content survives. Only
// size and pixels change: PixelBits, Palette, Indexes and the mask flags keep their values.
void TBitmap::SetSize(int width, int height, uint32_t fill) {
  W = width > 0 ? width : 0;
  H = height > 0 ? height : 0;
  const size_t count = static_cast<size_t>(W) * H;
  if (count > Pixels.capacity()) {
    // The old buffer is freed before the larger one is reserved, so the two are never held
    // together and no old pixels are copied. The advice must come between reserve and assign,
    // because assign is the first write to the new memory. A smaller size reuses the existing
    // buffer.
    std::vector<uint32_t>().swap(Pixels);
    Pixels.reserve(count);
    AdviseLargeBuffer(Pixels.data(), count * sizeof(uint32_t));
  }
  Pixels.assign(count, fill);
}

void AdviseLargeBuffer(void* data, size_t bytes) {
  constexpr uintptr_t huge = uintptr_t{2} << 20;
  // Buffers under 8 MB are left alone.
  if (bytes < 4 * huge) return;
  // The start is rounded up and the end down to 2 MB boundaries, so the advice covers only whole
  // huge pages inside the buffer and no neighbouring memory. A 10 MB buffer starting at 3 MB ends
  // at 13 MB, and the part from 4 MB to 12 MB is advised. The bit masks work because the page size
  // is a power of two.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void TBitmap::Fill(uint32_t argb) { std::fill(Pixels.begin(), Pixels.end(), argb); }

uint32_t ArgbOf(TColor color) {
  const TColor c = ColorToRGB(color);
  return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         static_cast<uint32_t>(GetBValue(c));
}

// Alpha is dropped, so converting back with ArgbOf gives the opaque form of the colour.
TColor ColorOfArgb(uint32_t argb) {
  return RGBColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

TPictureServices& PictureServices() {
  // Created on the first call, so it can be used during static initialisation too. Its functions
  // are empty until they are installed, and callers must test them first.
  static TPictureServices services;
  return services;
}

// --- Metafile pictures -------------------------------------------------------------------

namespace {
// The fill that tells where a metafile painted: pixels that keep it are
// transparent. An odd colour that graphs do not use.
constexpr uint32_t MetaKeyColor = 0xFF010203u;

// A missing service, an empty metafile, a failed rendering and an exception all end in null, so
// callers have one failure to handle. The metafile is played into a rectangle of its own size,
// without scaling.
std::unique_ptr<TBitmap> RenderMetafile(const TMetafile& metafile, uint32_t background) {
  auto& render = PictureServices().Render;
  if (!render || metafile.Width <= 0 || metafile.Height <= 0) return nullptr;
  auto bitmap = std::make_unique<TBitmap>();
  const TRect dest = Rect(0, 0, metafile.Width, metafile.Height);
  try {
    if (!render(metafile.Width, metafile.Height, background,
                [&](TCanvas& canvas) { PlayMetafile(canvas, metafile, dest); }, *bitmap))
      return nullptr;
  } catch (...) {
    return nullptr;
  }
  return bitmap;
}
}  // namespace

void ThtMetaFile::MakeMetaBitmaps() {
  // OnBlack is kept only when its mask was made too, so this one test covers both.
  if (OnBlack) return;
  OnBlack = RenderMetafile(Metafile, 0xFF000000u);
  if (!OnBlack) return;
  // The black rendering cannot show where the metafile painted, since it may paint black itself.
  // The second rendering on the key colour exists only to derive the mask.
  std::unique_ptr<TBitmap> keyed = RenderMetafile(Metafile, MetaKeyColor);
  std::shared_ptr<TBitmap> mask;
  if (keyed) mask = BuildMaskBitmap(*keyed, true, ColorOfArgb(MetaKeyColor));
  if (!mask) {
    OnBlack.reset();  // no picture without its mask; the next request tries again
    return;
  }
  Mask = std::make_unique<TBitmap>(*mask);
}

TBitmap* ThtMetaFile::MetaBitmap() {
  MakeMetaBitmaps();
  return OnBlack.get();
}

TBitmap* ThtMetaFile::MetaMask() {
  MakeMetaBitmaps();
  return OnBlack ? Mask.get() : nullptr;
}

TBitmap* ThtMetaFile::WhiteBitmap() {
  // Independent of the black pair: a failure here leaves OnWhite null, and the next call renders
  // again.
  if (!OnWhite) OnWhite = RenderMetafile(Metafile, 0xFFFFFFFFu);
  return OnWhite.get();
}

// --- Screen palette ------------------------------------------------------------------------

std::shared_ptr<htmlview::TPalette> BuildScreenPalette(const std::vector<TPaletteEntry>& systemEntries) {
  auto palette = std::make_shared<htmlview::TPalette>();
  palette->Entries.resize(256);
  // All entries are copied first, then 10 to 245 are overwritten below. Only 0 to 9 and 246 to 255
  // keep the system colours.
  for (size_t i = 0; i < 256 && i < systemEntries.size(); ++i) palette->Entries[i] = systemEntries[i];
  static constexpr uint8_t Levels[6] = {55, 115, 165, 205, 235, 255};
  for (int b = 0; b < 6; ++b)
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r) {
        // Red varies fastest, then green, then blue. Levels r = 5, g = 0, b = 1 give 10 + 36 + 0 +
        // 5 = 51, which holds (255, 55, 115). The last combination, 5, 5, 5, gives 225 and is
        // skipped, which frees that index for the first grey.
        const int index = 10 + 36 * b + 6 * g + r;
        if (index > 224) continue;  // white, the cube's last colour, is left out
        palette->Entries[index] = {Levels[r], Levels[g], Levels[b], 0};
      }
  int index = 225;
  // The steps from 135 to 245 are 23 values; without the three skipped ones, 20 remain and fill
  // exactly 225 to 244. Changing the range or the step would move the greys into the neighbouring
  // entries.
  for (int grey = 135; grey <= 245; grey += 5) {
    if (grey == 165 || grey == 205 || grey == 235) continue;  // the cube has them
    const auto level = static_cast<uint8_t>(grey);
    palette->Entries[index++] = {level, level, level, 0};
  }
  palette->Entries[245] = {255, 255, 254, 0};
  // Clears flags that came in with the system entries; the colours set above already have 0.
  for (auto& e : palette->Entries) e.Flags = 0;
  return palette;
}

namespace {
struct TUnitState {
  int InitCount = 0;
  std::shared_ptr<htmlview::TPalette> Palette;
  std::shared_ptr<TBitmap> Placeholder, Error, ErrorMask;
  std::unique_ptr<TMemoryStream> Pending;
};
TUnitState& Unit() {
  static TUnitState state;
  return state;
}


// The stock pictures are drawn here rather than stored: a page with a
// folded corner (placeholder), the same page crossed out in red (error),
// whose mask leaves the corner and the outside transparent.
constexpr const char* PageShape[16] = {
    "................", ".#########......", ".#wwwwwww##.....", ".#wwwwwww#w#....",
    ".#wwwwwww#ww#...", ".#wwwwwww#####..", ".#wwwwwwwwwww#..", ".#wwwwwwwwwww#..",
    ".#wwwwwwwwwww#..", ".#wwwwwwwwwww#..", ".#wwwwwwwwwww#..", ".#wwwwwwwwwww#..",
    ".#wwwwwwwwwww#..", ".#wwwwwwwwwww#..", ".#############..", "................"};

std::shared_ptr<TBitmap> MakeStockPicture(bool error, bool mask) {
  auto b = std::make_shared<TBitmap>(16, 16, mask ? MaskTransparent : 0xFFC0C0C0u);
  b->Monochrome = mask;
  b->PixelBits = mask ? 1 : 4;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const char c = PageShape[y][x];
      uint32_t px = mask ? MaskTransparent : 0xFFC0C0C0u;
      // In the mask, outline and paper are both opaque; only the dots of the shape stay
      // transparent.
      if (c != '.') px = mask ? MaskOpaque : (c == '#' ? 0xFF000000u : 0xFFFFFFFFu);
      // The two diagonals of a 7 x 7 square with its corner at (4, 6): row 6 marks x = 4 and x =
      // 10, and row 9 marks only x = 7, where they meet. The square lies wholly on the page, so
      // the cross does not change the mask's outline.
      const bool cross = error && x >= 4 && x <= 10 && y >= 6 && y <= 12 && (x - 4 == y - 6 || x - 4 == 12 - y);
      if (cross) px = mask ? MaskOpaque : 0xFFFF0000u;
      b->SetPixel(x, y, px);
    }
  return b;
}
}  // namespace

// The 20 static colours an 8-bit screen reserves (entries 0-9, 246-255).
std::vector<TPaletteEntry> SystemPaletteEntries() {
  std::vector<TPaletteEntry> e(256);
  const TPaletteEntry low[10] = {{0, 0, 0, 0},     {128, 0, 0, 0},   {0, 128, 0, 0},     {128, 128, 0, 0},
                                 {0, 0, 128, 0},   {128, 0, 128, 0}, {0, 128, 128, 0},   {192, 192, 192, 0},
                                 {192, 220, 192, 0}, {166, 202, 240, 0}};
  const TPaletteEntry high[10] = {{255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},
                                  {0, 255, 0, 0},     {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},
                                  {0, 255, 255, 0},   {255, 255, 255, 0}};
  // The second table ends at 246 + 9 = 255, the last entry.
  for (int i = 0; i < 10; ++i) {
    e[i] = low[i];
    e[246 + i] = high[i];
  }
  return e;
}

void InitPictureUnit() {
  TUnitState& u = Unit();
  if (u.InitCount++ > 0) return;
  u.Palette = ScreenColorBits() == 8 ? BuildScreenPalette(SystemPaletteEntries()) : nullptr;
  u.Placeholder = MakeStockPicture(false, false);
  u.Error = MakeStockPicture(true, false);
  u.ErrorMask = MakeStockPicture(true, true);
  u.Pending = std::make_unique<TMemoryStream>();
}

void FinishPictureUnit() {
  TUnitState& u = Unit();
  // A call with the count already at 0 does nothing, so the count cannot go negative. After two
  // InitPictureUnit calls, the first finish only counts down and the second one frees.
  if (u.InitCount == 0 || --u.InitCount > 0) return;
  // Pictures and palette live on for anyone who still holds a shared_ptr to them. The pending
  // stream has no other owner, so a pointer from PendingImageStream must not be used past this
  // point.
  u.Palette.reset();
  u.Placeholder.reset();
  u.Error.reset();
  u.ErrorMask.reset();
  u.Pending.reset();
}

namespace {
TUnitState& Ready() {
  // This implicit start counts as one InitPictureUnit call and needs its own FinishPictureUnit
  // before the count can return to 0.
  if (Unit().InitCount == 0) InitPictureUnit();
  return Unit();
}
}  // namespace

const std::shared_ptr<htmlview::TPalette>& ScreenPalette() { return Ready().Palette; }
const std::shared_ptr<TBitmap>& PlaceholderBitmap() { return Ready().Placeholder; }
const std::shared_ptr<TBitmap>& ErrorBitmap() { return Ready().Error; }
const std::shared_ptr<TBitmap>& ErrorMaskBitmap() { return Ready().ErrorMask; }
TMemoryStream* PendingImageStream() { return Ready().Pending.get(); }

std::shared_ptr<htmlview::TPalette> CopyPalette(const std::shared_ptr<htmlview::TPalette>& source) {
  if (ScreenColorBits() > 8 || !source || source->Entries.empty()) return nullptr;
  auto copy = std::make_shared<htmlview::TPalette>();
  // The copy shares nothing with the source, so either can change without affecting the other.
  copy->Version = source->Version;
  const size_t n = std::min<size_t>(source->Entries.size(), 256);
  copy->Entries.assign(source->Entries.begin(), source->Entries.begin() + static_cast<long>(n));
  return copy;
}
