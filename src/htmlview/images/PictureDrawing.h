#pragma once
// Drawing pictures through TCanvas: masked and stretched bitmaps on the
// screen, pictures on paper, tiles for backgrounds, the natural size of
// any picture kind, and the document's picture fetching (cache first, then
// the host's events or the file).
#include <memory>
#include <string>

#include "Exceptions.h"
#include "ImageLoading.h"

class TSectionList;

class EGDIPlus : public EQuillError {
public:
  using EQuillError::EQuillError;
};

// Natural size: bitmaps and metafile pictures; any other kind throws
// EGDIPlus "Not a TBitmap, TGifImage, TMetafile, or TGpImage".
int ImageWidthOf(const TPicture& picture);
int ImageHeightOf(const TPicture& picture);

// Multiplies to 64 bits and divides, rounding halves away from zero; -1
// for a zero divisor (the window system's multiply-divide).
int MulDiv(int a, int b, int c);

// picture stretched to (x, y, w, h), its transparent places (white in
// mask) leaving the canvas as it was.
void StretchDrawMasked(TCanvas& canvas, const TBitmap& picture, const TBitmap& mask, int x, int y, int w, int h);
// A bitmap stretched onto the canvas, opaque. Nothing for an empty bitmap.
void StretchDrawBitmap(TCanvas& canvas, const TBitmap& bitmap, int x, int y, int w, int h);
// Printing: the bitmap stretched to the rectangle; errors swallowed.
void PrintBitmapDib(TCanvas& canvas, int x, int y, int w, int h, const TBitmap* bitmap);
// Printing a masked picture, rows sourceTop to sourceTop + sourceHeight of
// it: the transparent places stay unprinted (and white where the device
// cannot leave them out). Nothing when the source height or the width is
// 0 or less; errors swallowed.
void PrintMaskedBitmap(TCanvas& canvas, int x, int y, int w, int h, const TBitmap* picture, const TBitmap* mask,
                       int sourceTop, int sourceHeight);
// A copy of a picture for tiling; a picture one pixel wide (high) becomes
// min(100, wanted width (height)) wide (high), so tiling needs fewer
// copies. Null for anything but a bitmap.
std::unique_ptr<TBitmap> MakeTileBitmap(const TPicture& picture, int wantedWidth, int wantedHeight);

// The picture of a source for document: from the cache (one more user),
// else from the host's GetBitmap / GetImage events, else from the file.
// transparent goes in and out (itLowerLeft asks for a mask); pending is
// set when the host delivers later. Null when there is no picture; never
// throws.
std::shared_ptr<TPicture> FetchPicture(TSectionList& document, const std::string& name,
                                       TImageTransparency& transparent, bool& pending, bool& fromCache,
                                       std::shared_ptr<TBitmap>& mask);
