#include "JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "Pictures.h"

namespace {
constexpr long MaxJpegWorkingMemory = 512L * 1024 * 1024;

// libjpeg's default error handler ends the process; this one jumps back to
// the decoder, which gives up on the picture. Warnings (damaged but
// readable data) are ignored, so readable pictures still show.
struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Return;
};

[[noreturn]] void FailDecode(j_common_ptr info) {
  auto* error = reinterpret_cast<TJpegError*>(info->err);
  std::longjmp(error->Return, 1);
}

void IgnoreMessage(j_common_ptr, int) {}
void NoOutput(j_common_ptr) {}

// Only plain data and the jump buffer live across setjmp: everything the
// decoder allocates belongs to libjpeg's pools, freed by jpeg_destroy.
bool Decode(const uint8_t* data, size_t size, uint64_t maxPixels, int& width, int& height, int& components, bool& adobeInverted,
            std::vector<uint8_t>& samples) {
  jpeg_decompress_struct info{};
  TJpegError error{};
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = FailDecode;
  error.Manager.emit_message = IgnoreMessage;
  error.Manager.output_message = NoOutput;
  if (setjmp(error.Return)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  // libjpeg's own working memory (progressive pictures keep every
  // coefficient) is capped too; going over it is one of its errors.
  info.mem->max_memory_to_use = MaxJpegWorkingMemory;
  jpeg_read_header(&info, TRUE);
  // A few bytes can claim a picture of gigabytes; such sizes are refused
  // before anything is allocated for them.
  if (static_cast<uint64_t>(info.image_width) * info.image_height > maxPixels) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Colour pictures come as RGB, greyscale as one channel, and CMYK as it
  // is stored (converted below).
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE: info.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: info.out_color_space = JCS_CMYK; break;
    default: info.out_color_space = JCS_RGB; break;
  }
  adobeInverted = info.saw_Adobe_marker;
  jpeg_start_decompress(&info);
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  components = info.output_components;
  const size_t stride = static_cast<size_t>(width) * components;
  samples.resize(stride * height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = samples.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}
}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t maxPixels) {
  bitmap.SetSize(0, 0);
  if (!data || size < 4) return false;
  int width = 0, height = 0, components = 0;
  bool inverted = false;
  std::vector<uint8_t> samples;
  if (!Decode(data, size, maxPixels, width, height, components, inverted, samples)) return false;
  if (width <= 0 || height <= 0 || (components != 1 && components != 3 && components != 4)) return false;
  bitmap.SetSize(width, height);
  bitmap.Greyscale = components == 1;
  bitmap.PixelBits = components == 1 ? 8 : 24;
  const uint8_t* s = samples.data();
  for (size_t i = 0; i < bitmap.Pixels.size(); ++i, s += components) {
    uint32_t r, g, b;
    if (components == 1) {
      r = g = b = s[0];
    } else if (components == 3) {
      r = s[0], g = s[1], b = s[2];
    } else {
      // Adobe's CMYK JPEGs store the inks inverted (255 is no ink).
      const uint32_t c = inverted ? s[0] : 255 - s[0], m = inverted ? s[1] : 255 - s[1],
                     y = inverted ? s[2] : 255 - s[2], k = inverted ? s[3] : 255 - s[3];
      r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (y * k + 127) / 255;
    }
    bitmap.Pixels[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
  return true;
}
