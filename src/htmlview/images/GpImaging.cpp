/*
 * Decodes PNG data into straight-alpha ARGB pixels and draws them on a canvas or flattens them
 * over white. One shared state behind Binding(), a user count and two flags, tells callers through
 * GdiPlusActive() whether to take this road; the constructors do not check it. A TGpImage read
 * from a file or from memory fills Pixels in its constructor, and the drawing functions only read
 * them. Decoding failures leave as EGDIPlus, while the three free drawing functions swallow every
 * exception.
 */
#include "GpImaging.h"

#include <filesystem>

#include "PictureDrawing.h"
#include "PngPicture.h"
#include "Streams.h"

namespace {
struct TBinding {
  int Users = 0;
  bool ServicesInstalled = false;
  bool Disabled = false;
};
TBinding& Binding() {
  static TBinding binding;
  return binding;
}

TBitmap DecodeWithAlpha(const std::string& bytes, const std::string& name) {
  TPngPicture png;
  png.KeepAlpha = true;
  try {
    TMemoryStream stream(bytes);
    png.LoadFromStream(stream);
  } catch (const std::exception&) {
    throw EGDIPlus("Can't load image file " + name + ".");
  }
  return static_cast<const TBitmap&>(png);
}
}  // namespace

void StartGdiPlus() { ++Binding().Users; }
void StopGdiPlus() {
  // Surplus stops are ignored, so the count never drops below zero and the next start still counts
  // as one user.
  if (Binding().Users > 0) --Binding().Users;
}
bool GdiPlusActive() { return Binding().Users > 0 && Binding().ServicesInstalled && !Binding().Disabled; }
void SetImagingServicesInstalled(bool installed) { Binding().ServicesInstalled = installed; }
void SetImagingDisabled(bool disabled) { Binding().Disabled = disabled; }

TGpImage::TGpImage(const std::string& fileName, bool deleteWhenFreed) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) throw EGDIPlus("Image file " + fileName + " not found.");
  std::string bytes;
  try {
    bytes = ReadFileBytes(fileName);
  } catch (const std::exception&) {
    throw EGDIPlus("Can't load image file " + fileName + ".");
  }
  Pixels = DecodeWithAlpha(bytes, fileName);
  // Set last: a load that throws leaves the file in place, and only a finished object removes it
  // in its destructor.
  if (deleteWhenFreed) DeleteName = fileName;
}

TGpImage::TGpImage(const uint8_t* data, size_t size) {
  Pixels = DecodeWithAlpha(std::string(reinterpret_cast<const char*>(data), size), "<memory>");
}

TGpImage::~TGpImage() {
  if (DeleteName.empty()) return;
  std::error_code ec;
  std::filesystem::remove(DeleteName, ec);  // a file that will not go stays
}

std::unique_ptr<TBitmap> TGpImage::GetTBitmap() const {
  auto bitmap = std::make_unique<TBitmap>(Width(), Height(), 0xFFFFFFFFu);
  for (size_t i = 0; i < bitmap->Pixels.size(); ++i) {
    const uint32_t p = Pixels.Pixels[i], a = p >> 24;
    // Blends the channel over white, with 127 added so that the division rounds to nearest. A
    // black channel at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127; alpha 0 gives 255.
    auto channel = [&](int shift) { return (((p >> shift) & 0xFF) * a + 255 * (255 - a) + 127) / 255; };
    bitmap->Pixels[i] = 0xFF000000u | (channel(16) << 16) | (channel(8) << 8) | channel(0);
  }
  bitmap->PixelBits = 24;
  return bitmap;
}

TGpBitmap::TGpBitmap(int width, int height) {
  if (width <= 0 || height <= 0) throw EGDIPlus("Can't create bitmap");
  Pixels.SetSize(width, height, 0);
}

void TGpGraphics::DrawImage(const TGpImage& image, int x, int y, int width, int height) {
  const int w0 = image.Width(), h0 = image.Height();
  if (w0 <= 0 || h0 <= 0 || width <= 0 || height <= 0) return;
  // Tiny pictures blown up would blur away: they keep their pixels.
  const bool small = (w0 <= SmallImageSize && w0 < width) || (h0 <= SmallImageSize && h0 < height);
  // One side is enough: a 10x200 picture drawn 20 wide counts as small and is not interpolated,
  // whatever its height.
  Canvas.DrawArgbImage(Rect(x, y, x + width, y + height), image.Pixels.Pixels, w0, h0, !small);
}

void PrintGpImageScaled(TCanvas& canvas, const TGpImage& image, int x, int y, int width, int height) {
  try {
    canvas.DrawArgbImage(TRect{x, y, x + width, y + height}, image.Pixels.Pixels, image.Width(), image.Height(),
                         true);
  } catch (...) {
  }
}

void DrawGpImageOnWhite(TCanvas& canvas, const TGpImage& image, int x, int y, int width, int height) {
  try {
    const std::unique_ptr<TBitmap> flat = image.GetTBitmap();
    PrintBitmapDib(canvas, x, y, width, height, flat.get());
  } catch (...) {
  }
}

void StretchDrawGpImage(TCanvas& canvas, const TGpImage& image, int x, int y, int width, int height) {
  try {
    TGpGraphics(canvas).DrawImage(image, x, y, width, height);
  } catch (...) {
  }
}
