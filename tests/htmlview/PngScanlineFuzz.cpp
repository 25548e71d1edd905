// libFuzzer target for what the PNG codec does with inflated image data.
// The bytes after a four-byte head are the inflated rows themselves, filter
// bytes included, so the fuzzer works on the filters, the passes and the
// row routines directly; the file around them (compressed, with good
// checksums, which the fuzzer could not make) is written here. The codec
// must give the plain decoder's pixels, and throw where it throws.
// Head: colour type and depth, width, height, switches (interlace, alpha
// kept, transparency, gamma). Built with -DQUILL_FUZZ=ON (clang).
#include <cstddef>
#include <cstdint>
#include <string>

#include "PngPicture.h"
#include "PngReference.h"
#include "Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static constexpr uint8_t kinds[15][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8},  {2, 16}, {3, 1},
                                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  const uint8_t* kind = kinds[data[0] % 15];
  TPngHeader header;
  header.ColorType = kind[0];
  header.BitDepth = kind[1];
  header.Width = 1 + data[1] % 40;
  header.Height = 1 + data[2] % 40;
  header.Interlace = data[3] & 1;
  const std::string rows(reinterpret_cast<const char*>(data) + 4, size - 4);
  std::string palette, transparency, gamma;
  if (header.ColorType == 3)
    for (int i = 0; i < 3 * (1 + data[2] % 256); ++i) palette.push_back(char(i * 37 + data[1]));
  if (data[3] & 4) {
    // Keys and alphas from the first bytes of the rows, so that some match.
    const size_t length = header.ColorType == 3 ? data[1] % 257 : header.ColorType == 0 ? 2 : 6;
    if (header.ColorType != 4 && header.ColorType != 6) transparency = (rows + std::string(length, '\0')).substr(0, length);
  }
  if (data[3] & 8) gamma = std::string{0, 0, char(0x80 + data[0] % 64), char(data[1])};
  TPngPicture png;
  png.KeepAlpha = data[3] & 2;
  TMemoryStream in(PngFileOf(header, rows, palette, transparency, gamma));
  bool codecThrew = false, plainThrew = false;
  try {
    png.LoadFromStream(in);
  } catch (const EPngPictureError&) {
    codecThrew = true;
  }
  std::vector<uint32_t> plain;
  try {
    plain = PlainPngPixels(png);
  } catch (const EPngPictureError&) {
    plainThrew = true;
  }
  if (codecThrew != plainThrew) __builtin_trap();
  if (!codecThrew && png.Pixels != plain) __builtin_trap();
  return 0;
}
