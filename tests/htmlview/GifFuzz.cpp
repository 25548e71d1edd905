// libFuzzer target for the GIF reader: whatever the bytes, a read gives a
// picture whose frames all have the screen's size, or none. Built with
// -DQUILL_FUZZ=ON (clang).
#include <cstddef>
#include <cstdint>

#include "GifImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Screens past a mega-pixel only cost time.
  if (size >= 10 && uint64_t(data[6] | data[7] << 8) * uint64_t(data[8] | data[9] << 8) > (1u << 20)) return 0;
  bool single = false;
  auto gif = ReadGifData(data, size, single);
  if (!gif) return single ? 0 : (__builtin_trap(), 0);
  for (const TgfFrame& f : gif->Frames) {
    if (f.Bitmap->Width() != gif->PictureWidth || f.Bitmap->Height() != gif->PictureHeight) __builtin_trap();
    if (f.Mask && f.Mask->Pixels.size() != f.Bitmap->Pixels.size()) __builtin_trap();
  }
  return 0;
}
