#pragma once
// The imaging layer: pictures that keep their alpha and are drawn with
// interpolation. PNG pictures take this road while it is active, which is
// once a viewer has installed its raster services and while any picture
// cache exists (caches start and stop it, counted); otherwise, and while a
// test switches it off, PNG goes through the codec road (opaque bitmaps
// with a mask).
//
// TGpImage holds the decoded ARGB pixels (straight alpha, every tRNS form
// kept); TGpGraphics draws them on a canvas: stretched with interpolation,
// or, for pictures of 10 pixels or less enlarged, by the nearest pixel so
// they show hard blocks. Construction failures throw EGDIPlus with fixed
// texts.
#include <memory>
#include <string>

#include "PictureDrawing.h"
#include "Pictures.h"

void StartGdiPlus();
void StopGdiPlus();
bool GdiPlusActive();
// Whether the raster services needed here exist (the viewer's install
// sets it), and the tests' switch that keeps the layer off.
void SetImagingServicesInstalled(bool installed);
void SetImagingDisabled(bool disabled);

class TGpImage : public TPicture {
public:
  // A PNG file; throws "Image file %s not found." or "Can't load image
  // file %s.". With deleteWhenFreed the file goes with the object.
  TGpImage(const std::string& fileName, bool deleteWhenFreed);
  // PNG data in memory; throws "Can't load image file <memory>." on bad data.
  TGpImage(const uint8_t* data, size_t size);
  ~TGpImage() override;
  TGpImage(const TGpImage&) = delete;
  TGpImage& operator=(const TGpImage&) = delete;
  int Width() const override { return Pixels.Width(); }
  int Height() const override { return Pixels.Height(); }
  // The picture over white, opaque (the caller owns it).
  std::unique_ptr<TBitmap> GetTBitmap() const;
  TBitmap Pixels;  // ARGB, straight alpha

protected:
  TGpImage() = default;
  std::string DeleteName;
};

class TGpBitmap : public TGpImage {
public:
  TGpBitmap(const std::string& fileName, bool deleteWhenFreed) : TGpImage(fileName, deleteWhenFreed) {}
  // Transparent; throws "Can't create bitmap" for a size of 0 or less.
  TGpBitmap(int width, int height);
  uint32_t GetPixel(int x, int y) const { return Pixels.Pixel(x, y); }
  void SetPixel(int x, int y, uint32_t argb) { Pixels.SetPixel(x, y, argb); }
};

class TGpGraphics {
public:
  explicit TGpGraphics(TCanvas& canvas) : Canvas(canvas) {}
  // Stretched to (x, y, width, height); small pictures enlarged by the
  // nearest pixel.
  void DrawImage(const TGpImage& image, int x, int y, int width, int height);
  void DrawImageAt(const TGpImage& image, int x, int y) { DrawImage(image, x, y, image.Width(), image.Height()); }

private:
  TCanvas& Canvas;
};

// The largest size a picture enlarged by the nearest pixel may have.
constexpr int SmallImageSize = 10;

// The viewer's drawing of an imaging-layer picture; errors draw nothing.
void StretchDrawGpImage(TCanvas& canvas, const TGpImage& image, int x, int y, int width, int height);
// Paper, over what the page already holds (printed backgrounds, pictures
// of positioned blocks), interpolated. The page's mapping scales it, so
// the print run's image scale needs no transform of its own here.
void PrintGpImageScaled(TCanvas& canvas, const TGpImage& image, int x, int y, int width, int height);
// Paper, any other picture: flattened on white at its natural size, then
// stretched as a bitmap.
void DrawGpImageOnWhite(TCanvas& canvas, const TGpImage& image, int x, int y, int width, int height);
