// libFuzzer target for picture data: sniffing, the PNG transparency probe,
// the JPEG decoder, and the stream loader with the picture services the
// program installs, so BMP data reach the BMP decoder and metafiles are
// rendered. Whatever the bytes, a load gives a picture or none; it never
// crashes or ends the program. Built with -DQUILL_FUZZ=ON (clang).
#include <QGuiApplication>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ImageLoading.h"
#include "JpegDecoder.h"
#include "QtPictureServices.h"
#include "Streams.h"

// Pictures up to a mega-pixel: bigger ones only cost time (decoding is
// linear in the size, which the loaders cap).
constexpr uint64_t FuzzMaxPixels = uint64_t{1} << 20;

// The pixels a BMP header declares (its core or info header), 0 when the
// data hold no header to read. The loaders take BMPs up to their own cap;
// the fuzz run leaves those above FuzzMaxPixels, as it does JPEGs.
uint64_t BmpPixels(const uint8_t* data, size_t size) {
  const auto u16 = [data](size_t at) { return uint32_t{data[at]} | uint32_t{data[at + 1]} << 8; };
  const auto i32 = [&u16](size_t at) { return static_cast<int32_t>(u16(at) | u16(at + 2) << 16); };
  if (size < 26) return 0;
  const uint32_t header = u16(14) | u16(16) << 16;
  if (header == 12) return uint64_t{u16(18)} * u16(20);
  const int64_t w = i32(18), h = i32(22);
  return static_cast<uint64_t>(w < 0 ? -w : w) * static_cast<uint64_t>(h < 0 ? -h : h);
}

// The program's own services, on an off-screen Qt application (the
// metafile road draws text).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  InstallQtPictureServices();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SniffImageKind(data, size);
  TBitmap bitmap;
  if (DecodeJpeg(data, size, bitmap, FuzzMaxPixels) &&
      (bitmap.Empty() || bitmap.Pixels.size() != static_cast<size_t>(bitmap.Width()) * bitmap.Height()))
    __builtin_trap();
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TColor color = 0;
  const int64_t before = stream.Position();
  FindPngTransparentColor(stream, color);
  if (stream.Position() != before) __builtin_trap();
  TImageTransparency t = size > 0 && (data[size - 1] & 1) ? itLowerLeft : itNone;
  std::shared_ptr<TBitmap> mask;
  // The whole road for data that are not JPEG (JPEG took its turn above)
  // nor a BMP larger than the run explores.
  const TImageKind kind = SniffImageKind(data, size);
  if (kind != ikJpeg && !(kind == ikBmp && BmpPixels(data, size) > FuzzMaxPixels)) {
    auto picture = ReadImageStream(&stream, t, mask);
    if (!picture && mask) __builtin_trap();
  }
  return 0;
}
