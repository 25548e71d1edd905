/*
 * Draws bitmaps through TCanvas, with or without a mask, and finds the picture that a document
 * names. For masked drawing, MaskedPixels first merges picture and mask into one pixel array in
 * which alpha 0 means transparent, and that array goes to StretchDrawPixels. FetchPicture tries
 * the document's cache first; on a miss LoadForDocument asks the host's events and, if they give
 * nothing, PictureFromFile. What was loaded is stored in the cache together with its mask, so
 * later requests share both. The two printing functions and FetchPicture catch exceptions, while
 * the other drawing functions let them through.
 */
#include "PictureDrawing.h"

#include <algorithm>
#include <cstdint>

#include "GifImage.h"
#include "GpImaging.h"
#include "ImageCache.h"
#include "SectionList.h"
#include "Streams.h"

namespace {
// TPicture itself has a size, so this check is what limits the two size functions to these four
// kinds; a new picture class makes them throw until it is added here.
bool Measurable(const TPicture& picture) {
  return dynamic_cast<const TBitmap*>(&picture) || dynamic_cast<const ThtMetaFile*>(&picture) ||
         dynamic_cast<const TGIFImage*>(&picture) || dynamic_cast<const TGpImage*>(&picture);
}
}  // namespace

int ImageWidthOf(const TPicture& picture) {
  if (Measurable(picture)) return picture.Width();
  throw EGDIPlus("Not a TBitmap, TGifImage, TMetafile, or TGpImage");
}

int ImageHeightOf(const TPicture& picture) {
  if (Measurable(picture)) return picture.Height();
  throw EGDIPlus("Not a TBitmap, TGifImage, TMetafile, or TGpImage");
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t p = static_cast<int64_t>(a) * b;
  // Adding half the divisor before an integer division rounds to nearest, and working on absolute
  // values treats both signs alike: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 * 1 / 2 gives -4. The
  // divisor is widened before it is negated because the lowest int has no positive int
  // counterpart.
  const int64_t half = (c < 0 ? -static_cast<int64_t>(c) : c) / 2;
  const bool negative = (p < 0) != (c < 0);
  const int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -static_cast<int64_t>(c) : c;
  const int64_t q = (ap + half) / ac;
  return static_cast<int>(negative ? -q : q);
}

void StretchDrawBitmap(TCanvas& canvas, const TBitmap& bitmap, int x, int y, int w, int h) {
  if (bitmap.Empty() || w <= 0 || h <= 0) return;
  canvas.StretchDrawPixels(Rect(x, y, x + w, y + h), bitmap.Pixels, bitmap.Width(), bitmap.Height());
}

namespace {
// The picture with its transparent places see-through (alpha 0) and
// white, for devices that draw no alpha.
std::vector<uint32_t> MaskedPixels(const TBitmap& picture, const TBitmap& mask, int sourceTop, int sourceHeight) {
  const int w = picture.Width();
  std::vector<uint32_t> out(static_cast<size_t>(w) * sourceHeight);
  // A mask of any other size is ignored and the picture comes out opaque. Pixel checks no bounds,
  // so this test also keeps the mask reads inside the mask; the caller must keep the requested
  // rows inside the picture.
  const bool maskFits = mask.Width() == w && mask.Height() == picture.Height();
  for (int y = 0; y < sourceHeight; ++y)
    for (int x = 0; x < w; ++x) {
      const int sy = sourceTop + y;
      // Alpha is left out of the comparison, so white counts as transparent whatever its top byte
      // holds. The other pixels are forced to alpha 255.
      const bool clear = maskFits && (mask.Pixel(x, sy) & 0xFFFFFF) == 0xFFFFFF;
      out[static_cast<size_t>(y) * w + x] = clear ? 0x00FFFFFFu : picture.Pixel(x, sy) | 0xFF000000u;
    }
  return out;
}
}  // namespace

void StretchDrawMasked(TCanvas& canvas, const TBitmap& picture, const TBitmap& mask, int x, int y, int w, int h) {
  if (picture.Empty() || w <= 0 || h <= 0) return;
  canvas.StretchDrawPixels(Rect(x, y, x + w, y + h), MaskedPixels(picture, mask, 0, picture.Height()),
                           picture.Width(), picture.Height());
}

void PrintBitmapDib(TCanvas& canvas, int x, int y, int w, int h, const TBitmap* bitmap) {
  if (!bitmap) return;
  try {
    StretchDrawBitmap(canvas, *bitmap, x, y, w, h);
  } catch (...) {
  }
}

void PrintMaskedBitmap(TCanvas& canvas, int x, int y, int w, int h, const TBitmap* picture, const TBitmap* mask,
                       int sourceTop, int sourceHeight) {
  if (!picture || picture->Empty() || sourceHeight <= 0 || w <= 0) return;
  try {
    // The picture is not empty here, so the upper limit is at least 0 and the clamp is valid. With
    // 50 rows, sourceTop 40 and sourceHeight 20, only the 10 rows from 40 to 49 are read.
    sourceTop = std::clamp(sourceTop, 0, picture->Height() - 1);
    sourceHeight = std::min(sourceHeight, picture->Height() - sourceTop);
    // Stands in for a null mask: its size of 0 x 0 never matches a picture that has pixels, so
    // MaskedPixels makes every pixel opaque.
    static const TBitmap NoMask;
    canvas.StretchDrawPixels(Rect(x, y, x + w, y + h),
                             MaskedPixels(*picture, mask ? *mask : NoMask, sourceTop, sourceHeight),
                             picture->Width(), sourceHeight);
  } catch (...) {
  }
}

std::unique_ptr<TBitmap> MakeTileBitmap(const TPicture& picture, int wantedWidth, int wantedHeight) {
  const auto* source = dynamic_cast<const TBitmap*>(&picture);
  if (!source || source->Empty()) return nullptr;
  int w = source->Width(), h = source->Height();
  // The lower limit of 1 keeps the tile from becoming empty when the wanted size is 0 or negative.
  // A 1 x 4 picture with a wanted width of 250 becomes 100 x 4.
  if (w == 1) w = std::clamp(wantedWidth, 1, 100);
  if (h == 1) h = std::clamp(wantedHeight, 1, 100);
  auto tile = std::make_unique<TBitmap>(*source);
  if (w == source->Width() && h == source->Height()) return tile;
  // SetSize overwrites the copied pixels, so the loop reads from source. A side that was not
  // widened maps one to one, and a widened side maps to source pixel 0: with width 1 widened to
  // 100, x * 1 / 100 is 0 for every x.
  tile->SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      tile->SetPixel(x, y, source->Pixel(x * source->Width() / w, y * source->Height() / h));
  return tile;
}

// --- Fetching ------------------------------------------------------------------------------

namespace {
std::shared_ptr<TPicture> PictureFromFile(const std::string& name, TImageTransparency& transparent,
                                          std::shared_ptr<TBitmap>& mask) {
  // GIF files are the GIF reader's.
  const TImageKind kind = SniffImageFileKind(name);
  // A GIF leaves transparent and mask as the caller passed them; only the other formats can change
  // them.
  if (kind == ikGif87 || kind == ikGif89) {
    bool single = true;
    return ReadGifFile(name, single);
  }
  return ReadImageFile(name, transparent, mask);
}

// Both events are asked when both are set, and a picture decoded from GetImage's stream replaces
// the bitmap from GetBitmap. Without either event the name goes straight to the file reader, and
// ExpandImageSource is not called.
std::shared_ptr<TPicture> LoadForDocument(TSectionList& document, const std::string& name,
                                          TImageTransparency& transparent, bool& pending,
                                          std::shared_ptr<TBitmap>& mask) {
  if (!document.GetBitmap && !document.GetImage) return PictureFromFile(name, transparent, mask);
  std::shared_ptr<TPicture> result;
  // A host that gives neither a bitmap nor a stream leaves the picture to
  // the file of that name; one that answers, even with bad data, keeps it.
  bool hostAnswered = false;
  if (document.GetBitmap) {
    std::shared_ptr<TBitmap> bitmap;
    // A value of -1 that is still there after the call means the host named no transparent colour.
    // A named colour takes precedence over the caller's itLowerLeft.
    TColor color = -1;
    document.GetBitmap(name, bitmap, color);
    if (bitmap) {
      hostAnswered = true;
      if (color != -1) {
        mask = BuildMaskBitmap(*bitmap, true, color);
        transparent = itGifMask;
      } else if (transparent == itLowerLeft) {
        mask = BuildMaskBitmap(*bitmap, false, clNone);
      }
      result = bitmap;
    }
  }
  if (document.GetImage) {
    TMemoryStream* stream = nullptr;
    document.GetImage(name, stream);
    if (stream) hostAnswered = true;
    // The pending answer is recognised by its address, before the size test, because that stream
    // is created empty and would otherwise pass for an answer without data.
    if (stream == PendingImageStream()) {
      pending = true;
    } else if (stream && stream->Size() > 0) {
      const auto* data = reinterpret_cast<const uint8_t*>(stream->Memory());
      const TImageKind kind = SniffImageKind(data, static_cast<size_t>(stream->Size()));
      bool single = true;
      std::shared_ptr<TPicture> picture;
      std::shared_ptr<TBitmap> streamMask;
      if (kind == ikGif87 || kind == ikGif89)
        picture = ReadGifStream(*stream, single);
      else
        picture = ReadImageStream(stream, transparent, streamMask);
      // Data that cannot be decoded leaves GetBitmap's picture and mask, if any, in place. On
      // success the mask is replaced even by null, since the old one belongs to the other bitmap.
      if (picture) {
        result = picture;
        mask = streamMask;
      }
    }
  }
  if (!hostAnswered) {
    const std::string file = document.ExpandImageSource ? document.ExpandImageSource(name) : name;
    result = PictureFromFile(file, transparent, mask);
  }
  return result;
}
}  // namespace

std::shared_ptr<TPicture> FetchPicture(TSectionList& document, const std::string& name,
                                       TImageTransparency& transparent, bool& pending, bool& fromCache,
                                       std::shared_ptr<TBitmap>& mask) {
  // The outputs are cleared before the first return, so an empty name leaves no stale values with
  // the caller.
  mask.reset();
  pending = false;
  fromCache = false;
  if (name.empty()) return nullptr;
  try {
    const std::string key = PictureKey(name);
    TStringBitmapList* cache = document.PictureCache.get();
    if (const int i = cache ? cache->IndexOf(key) : -1; i >= 0) {
      std::shared_ptr<TPicture> picture = cache->TakePicture(i);
      fromCache = true;
      TBitmapItem& item = cache->Item(i);
      if (auto* bitmap = dynamic_cast<TBitmap*>(picture.get())) {
        // These two kinds are properties of the stored picture, so they override what the caller
        // asked for.
        if (item.TransparencyKind == itGifMask || item.TransparencyKind == itPngColor) {
          transparent = item.TransparencyKind;
        } else if (transparent == itLowerLeft && !item.EntryMask) {
          // The mask is built once, for the first object that asks.
          item.EntryMask = BuildMaskBitmap(*bitmap, false, clNone);
          // The kind is recorded only once a mask exists; if none could be built, the next request
          // with itLowerLeft tries again.
          if (item.EntryMask) item.TransparencyKind = itLowerLeft;
        }
        mask = item.EntryMask;
      }
      return picture;
    }
    std::shared_ptr<TPicture> picture = LoadForDocument(document, name, transparent, pending, mask);
    // A picture that failed or is still pending comes back null and is not cached, so a later
    // request asks the host again.
    if (picture && cache) {
      // Without a mask the entry is stored as itNone, even if itLowerLeft was requested. That lets
      // the cache branch above build the mask when a later request wants one.
      auto item = std::make_unique<TBitmapItem>(picture, mask, mask ? transparent : itNone);
      cache->AddObject(key, item);  // a refused item goes; the picture stays the caller's
    }
    return picture;
  } catch (...) {
    // The mask may have been set before the exception, and it must not reach the caller without
    // its picture.
    mask.reset();
    return nullptr;
  }
}
