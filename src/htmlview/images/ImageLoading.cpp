/*
 * Recognises picture data by its first bytes and decodes it to a TPicture, with a mask where
 * transparency needs one. ReadImageFile() hands a file's bytes to ReadImageStream(), except for
 * PNG while the imaging layer is active, which it decodes directly. ReadImageStream() makes the
 * same choice for PNG, gives other data to DecodeBitmapStream(), and tries as a metafile what that
 * refuses. Decoded bitmaps end in AdaptBitmapToScreen(), whose result depends on the screen's
 * colour depth. The transparency argument is read as well as written, so callers must set it
 * before the call.
 */
#include "ImageLoading.h"

#include <cstring>
#include <filesystem>

#include "Dithering.h"
#include "GpImaging.h"
#include "JpegDecoder.h"
#include "PngPicture.h"
#include "ScreenInfo.h"
#include "Streams.h"

namespace {
// Shorter data cannot be a picture of any kind the loaders know.
constexpr int64_t MinPictureBytes = 20;
constexpr int64_t MinSniffFileBytes = 10;

const uint8_t* BytesOf(const TMemoryStream& stream) { return reinterpret_cast<const uint8_t*>(stream.Memory()); }

bool Usable(TMemoryStream* stream) { return stream && stream->Size() >= MinPictureBytes; }
}  // namespace

TImageKind SniffImageKind(const uint8_t* data, size_t size) {
  // Five bytes are the least because the GIF test reads data[4], the digit that tells the two GIF
  // kinds apart.
  if (!data || size < 5) return ikUnknown;
  if (std::memcmp(data, "GIF8", 4) == 0) return data[4] == '9' ? ikGif89 : ikGif87;
  if (data[0] == 'B' && data[1] == 'M') return ikBmp;
  if (data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0) return ikPng;
  if (data[0] == 0xFF && data[1] == 0xD8) return ikJpeg;
  return ikUnknown;
}

TImageKind SniffImageFileKind(const std::string& fileName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) return ikUnknown;
  const auto size = std::filesystem::file_size(fileName, ec);
  if (ec || size < static_cast<uintmax_t>(MinSniffFileBytes)) return ikUnknown;
  std::string bytes;
  if (!ReadWholeFile(fileName, bytes)) return ikUnknown;
  return SniffImageKind(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::shared_ptr<TPicture> ReadImageFile(const std::string& fileName, TImageTransparency& transparency,
                                        std::shared_ptr<TBitmap>& mask) {
  mask.reset();
  // Whatever goes wrong on the way, the file has no picture: no exception
  // reaches the layout that asked.
  try {
    std::error_code ec;
    if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec)) return nullptr;
    // The content decides, not the file's extension. A PNG that fails on this road gives null and
    // is not tried again by the codec road.
    if (GdiPlusActive() && SniffImageFileKind(fileName) == ikPng) {
      try {
        return std::make_shared<TGpBitmap>(fileName, false);
      } catch (const EGDIPlus&) {
        return nullptr;
      }
    }
    std::string bytes;
    if (!ReadWholeFile(fileName, bytes)) return nullptr;
    TMemoryStream stream(std::move(bytes));
    return ReadImageStream(&stream, transparency, mask);
  } catch (...) {
    mask.reset();
    return nullptr;
  }
}

std::shared_ptr<TPicture> ReadImageStream(TMemoryStream* stream, TImageTransparency& transparency,
                                          std::shared_ptr<TBitmap>& mask) {
  // Cleared first, so that an early return cannot leave the caller with the mask of an earlier
  // picture.
  mask.reset();
  if (!Usable(stream)) return nullptr;
  stream->Seek(0, TStream::soBeginning);
  const auto* bytes = BytesOf(*stream);
  if (GdiPlusActive() && SniffImageKind(bytes, size_t(stream->Size())) == ikPng) {
    // Decoded from memory: no temporary file.
    try {
      transparency = itNone;
      return std::make_shared<TGpImage>(bytes, size_t(stream->Size()));
    } catch (...) {
      return nullptr;
    }
  }
  // Null also stands for a damaged BMP, JPEG or PNG, so such data are tried as a metafile too
  // before the load gives up.
  if (auto bitmap = DecodeBitmapStream(stream, transparency, mask)) return bitmap;
  // Anything else may be a metafile; a load that fails gives no picture.
  try {
    auto meta = std::make_shared<ThtMetaFile>();
    const std::string& s = stream->DataString();
    meta->Metafile.LoadFromBytes(std::vector<uint8_t>(s.begin(), s.end()));
    // A request for itLowerLeft is dropped here: a metafile comes without a mask.
    transparency = itNone;
    mask.reset();
    return meta;
  } catch (...) {
    return nullptr;
  }
}

std::shared_ptr<TBitmap> DecodeBitmapStream(TMemoryStream* stream, TImageTransparency& transparency,
                                            std::shared_ptr<TBitmap>& mask) {
  mask.reset();
  if (!Usable(stream)) return nullptr;
  const uint8_t* data = BytesOf(*stream);
  const auto size = static_cast<size_t>(stream->Size());
  const TImageKind kind = SniffImageKind(data, size);
  if (kind != ikBmp && kind != ikJpeg && kind != ikPng) return nullptr;
  stream->Seek(0, TStream::soBeginning);
  try {
    auto result = std::make_shared<TBitmap>();
    switch (kind) {
      case ikJpeg:
        transparency = itNone;
        if (!DecodeJpeg(data, size, *result, MaxPicturePixels)) return nullptr;
        // Deeper screens take the decoded 24 bits; 8-bit ones an 8-bit
        // picture with the viewer's palette unless it is grey.
        if (ScreenColorBits() <= 8) {
          // Only PixelBits and Palette change here; the decoded pixels stay as they are until
          // AdaptBitmapToScreen().
          result->PixelBits = 8;
          if (!result->Greyscale && ScreenColorBits() == 8) result->Palette = CopyPalette(ScreenPalette());
        }
        break;
      case ikPng: {
        TColor color = clNone;
        // The probe puts the stream's position back, so the decoder below still starts at byte 0.
        const bool keyed = FindPngTransparentColor(*stream, color);
        if (keyed) transparency = itPngColor;
        TPngPicture png;
        png.LoadFromStream(*stream);
        static_cast<TBitmap&>(*result) = static_cast<const TBitmap&>(png);
        if (keyed) {
          // Transparent pixels black, the others as they are: the picture
          // is drawn by masking it out, then adding it.
          mask = BuildMaskBitmap(*result, true, color);
          if (!mask) return nullptr;
          // The mask has to be built before this loop, which removes the transparent colour from
          // the pixels. In a picture keyed on red, the red pixels turn black, while pixels that
          // were black already stay opaque in the mask.
          for (size_t i = 0; i < result->Pixels.size(); ++i)
            if (mask->Pixels[i] == MaskTransparent) result->Pixels[i] = 0xFF000000u;
          return AdaptBitmapToScreen(std::move(result));
        }
        break;
      }
      default: {
        auto& decode = PictureServices().DecodeBmp;
        if (!decode || !decode(data, size, *result) || result->Empty()) return nullptr;
        break;
      }
    }
    // Reached with itLowerLeft by a BMP or by a PNG without a transparent colour; a JPEG has reset
    // the request to itNone.
    if (transparency == itLowerLeft) mask = BuildMaskBitmap(*result, false, clNone);
    return AdaptBitmapToScreen(std::move(result));
  } catch (...) {
    mask.reset();
    return nullptr;
  }
}

bool FindPngTransparentColor(TStream& stream, TColor& color) {
  const int64_t saved = stream.Position();
  bool found = false;
  try {
    uint8_t head[8];
    stream.Seek(0, TStream::soBeginning);
    if (stream.Read(head, 8) == 8 && SniffImageKind(head, 8) == ikPng) {
      auto be32 = [](const uint8_t* p) {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
      };
      int colorType = -1;
      uint8_t palette[768];
      uint32_t paletteBytes = 0;
      // Walks the chunks: 8 bytes of length and type, then the data and a 4-byte CRC, which the
      // seeks pass over. A break before tRNS has been read leaves found false.
      for (;;) {
        uint8_t chunk[8];
        if (stream.Read(chunk, 8) != 8) break;
        const uint32_t length = be32(chunk);
        const std::string type(reinterpret_cast<char*>(chunk + 4), 4);
        if (type == "IHDR") {
          // A header of another length is not one this probe can read.
          uint8_t ihdr[13];
          if (length != 13 || stream.Read(ihdr, 13) != 13) break;
          stream.Seek(4, TStream::soCurrent);
          colorType = ihdr[9];
          // Only colour types 2 and 3 go on, and only 3 can succeed in the tRNS branch.
          if (colorType != 2 && colorType != 3) break;
        } else if (type == "PLTE") {
          // Checked before the read, since length comes from the data and palette holds just 768
          // bytes.
          if (length > sizeof palette || length % 3 != 0) break;  // no valid palette is longer
          if (stream.Read(palette, length) != static_cast<int64_t>(length)) break;
          paletteBytes = length;
          stream.Seek(4, TStream::soCurrent);
        } else if (type == "tRNS") {
          if (colorType == 3 && length <= 256) {
            uint8_t alpha[256];
            if (stream.Read(alpha, length) == static_cast<int64_t>(length))
              for (uint32_t i = 0; i < length; ++i)
                if (alpha[i] == 0) {
                  // Entry i needs palette bytes 3i to 3i + 2: for i = 1 these are 3 to 5, so PLTE
                  // must have brought at least 6. Only the first entry with alpha 0 is looked at.
                  if (3 * i + 2 < paletteBytes) {
                    color = RGBColor(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
                    found = true;
                  }
                  break;
                }
          }
          break;
        } else if (type == "IDAT") {
          break;
        } else {
          // The length is widened to 64 bits before the sum, so a huge value cannot wrap; a chunk
          // that reaches past the end stops the walk.
          if (stream.Position() + int64_t(length) + 4 > stream.Size()) break;
          stream.Seek(int64_t(length) + 4, TStream::soCurrent);
        }
      }
    }
  } catch (...) {
    found = false;
  }
  stream.Seek(saved, TStream::soBeginning);
  return found;
}

std::shared_ptr<TBitmap> BuildMaskBitmap(const TBitmap& bitmap, bool useColor, TColor color) {
  if (bitmap.Empty()) return nullptr;
  uint32_t key;
  if (useColor)
    key = ArgbOf(color);
  else if (bitmap.TransparentColor != clNone)
    key = ArgbOf(bitmap.TransparentColor);
  else
    key = bitmap.Pixel(0, bitmap.Height() - 1);
  // Alpha is forced to full here and in the comparison below, so pixels match by colour alone.
  key |= 0xFF000000u;
  auto mask = std::make_shared<TBitmap>(bitmap.Width(), bitmap.Height());
  mask->Monochrome = true;
  mask->PixelBits = 1;
  for (size_t i = 0; i < bitmap.Pixels.size(); ++i)
    mask->Pixels[i] = (bitmap.Pixels[i] | 0xFF000000u) == key ? MaskTransparent : MaskOpaque;
  return mask;
}

std::shared_ptr<TBitmap> AdaptBitmapToScreen(std::shared_ptr<TBitmap> bitmap) {
  if (!bitmap) return nullptr;
  if (ScreenColorBits() > 8) {
    // A 24-bit device-independent bitmap passes through unchanged; a device one, or one of 8 bits
    // or fewer, becomes a 32-bit device bitmap.
    if (bitmap->DeviceDependent || bitmap->PixelBits <= 8) return ToDeviceBitmap(std::move(bitmap));
    return bitmap;
  }
  // Small screens: pictures held device-independent are reduced to the
  // screen's palette (dithered), device ones go as they are.
  if (!bitmap->DeviceDependent) {
    auto reduced = ReduceForScreen(*bitmap);
    // When the reduction gives nothing, the bitmap is used as it is, so the picture is not lost.
    return reduced ? reduced : bitmap;
  }
  return ToDeviceBitmap(std::move(bitmap));
}

std::shared_ptr<TBitmap> ToDeviceBitmap(std::shared_ptr<TBitmap> bitmap) {
  if (!bitmap) return nullptr;
  // The changes go to a new object, and only its flags, depth and palette are set: no pixel is
  // converted here.
  auto result = std::make_shared<TBitmap>(*bitmap);
  result->DeviceDependent = true;
  result->PixelBits = ScreenColorBits() > 8 ? 32 : ScreenColorBits();
  if (ScreenColorBits() == 8 && !result->Palette) result->Palette = CopyPalette(ScreenPalette());
  return result;
}
