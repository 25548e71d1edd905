#pragma once
// Turning picture data into pictures: the kind of the data by its first
// bytes, the loaders for files and memory streams, and the masks of
// transparent pictures.
//
// No loader throws: every failure (a missing file, short or damaged data,
// a kind without a decoder) gives null and a null mask, and the caller
// shows its error picture. BMP, JPEG and PNG become TBitmaps; data of no
// bitmap kind are tried as a metafile. GIF is not decoded here: GIF data
// are tried as a metafile (and so give null).
#include <cstdint>
#include <memory>
#include <string>

#include "Pictures.h"

class TStream;
class TMemoryStream;

enum TImageKind : int { ikUnknown = 0, ikBmp = 1, ikGif87 = 2, ikGif89 = 3, ikPng = 4, ikJpeg = 5 };

// Where a picture's mask comes from. In the loaders' transparency argument
// it goes both ways: on entry, itLowerLeft asks for a mask from the colour
// of the lower-left pixel; on return it says what the picture has.
enum TImageTransparency : uint8_t { itNone = 0, itLowerLeft = 1, itGifMask = 2, itPngColor = 3 };

// The kind of data of at least 5 bytes (fewer give ikUnknown). GIF is
// tried first, then BMP, PNG and JPEG; metafiles are ikUnknown.
TImageKind SniffImageKind(const uint8_t* data, size_t size);
// ikUnknown when the file does not exist or has fewer than 10 bytes.
TImageKind SniffImageFileKind(const std::string& fileName);

// A picture from a file; GIF files are the GIF reader's, never decoded here.
std::shared_ptr<TPicture> ReadImageFile(const std::string& fileName, TImageTransparency& transparency,
                                        std::shared_ptr<TBitmap>& mask);
// A picture from a memory stream (null, or fewer than 20 bytes: null).
std::shared_ptr<TPicture> ReadImageStream(TMemoryStream* stream, TImageTransparency& transparency,
                                          std::shared_ptr<TBitmap>& mask);
// The bitmap decoders behind ReadImageStream: BMP, JPEG and PNG; null for
// every other kind.
std::shared_ptr<TBitmap> DecodeBitmapStream(TMemoryStream* stream, TImageTransparency& transparency,
                                            std::shared_ptr<TBitmap>& mask);

// True with colour (red + green*256 + blue*65536) when a palette PNG's tRNS
// chunk has a fully transparent entry. Reads chunk headers only, from the
// stream's start; the stream's position is the same afterwards.
bool FindPngTransparentColor(TStream& stream, TColor& color);

// The mask of bitmap's transparent colour: color when useColor, else the
// bitmap's own TransparentColor, else its lower-left pixel. Null for an
// empty bitmap.
std::shared_ptr<TBitmap> BuildMaskBitmap(const TBitmap& bitmap, bool useColor, TColor color);

// The bitmap in the form the screen draws fastest; may return a new
// bitmap (the argument is then dropped).
std::shared_ptr<TBitmap> AdaptBitmapToScreen(std::shared_ptr<TBitmap> bitmap);
std::shared_ptr<TBitmap> ToDeviceBitmap(std::shared_ptr<TBitmap> bitmap);
