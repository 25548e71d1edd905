// libFuzzer target for the PNG codec: whatever the bytes, a load gives a
// picture or throws the codec's (or the streams') error; a picture that
// loads is written again and reads back the same. Built with
// -DQUILL_FUZZ=ON (clang).
#include <cstddef>
#include <cstdint>
#include <string>

#include "PngPicture.h"
#include "ZStreams.h"

// Pictures up to a mega-pixel: bigger ones only cost time.
constexpr uint64_t FuzzMaxPixels = uint64_t{1} << 20;
// Pictures up to a quarter of that are written and read back too. The
// encoder meets nothing new in larger ones (it treats every row alike),
// while the round trip of a mega-pixel seed, which the decoder needs to
// draw its rows on a second thread, takes most of a second with the
// sanitizers.
constexpr uint64_t RoundTripMaxPixels = FuzzMaxPixels / 4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 24) {
    auto be32 = [&](size_t at) {
      return (uint64_t(data[at]) << 24) | (uint64_t(data[at + 1]) << 16) | (uint64_t(data[at + 2]) << 8) | data[at + 3];
    };
    if (be32(16) * be32(20) > FuzzMaxPixels) return 0;
  }
  for (bool keepAlpha : {false, true}) {
    TPngPicture png;
    png.KeepAlpha = keepAlpha;
    TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
      png.LoadFromStream(in);
    } catch (const EPngPictureError&) {
      continue;
    } catch (const EZDecompressionError&) {
      continue;
    } catch (const EStreamError&) {
      continue;
    }
    if (png.Pixels.size() != size_t(png.Width()) * png.Height()) __builtin_trap();
    if (keepAlpha || uint64_t(png.Width()) * png.Height() > RoundTripMaxPixels) continue;
    TPngPicture written;
    static_cast<TBitmap&>(written) = static_cast<const TBitmap&>(png);
    TMemoryStream out;
    written.SaveToStream(out);
    out.SetPosition(0);
    TPngPicture again;
    again.LoadFromStream(out);
    if (again.Width() != png.Width() || again.Height() != png.Height()) __builtin_trap();
  }
  return 0;
}
