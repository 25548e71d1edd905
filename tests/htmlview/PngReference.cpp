/*
 * Wraps ready-made image data in a PNG file, and decodes a loaded picture one sample at a time.
 * The file builder deflates the rows and puts them, with the header and any optional chunks, into
 * checksummed chunks. The decoder takes header, palette, gamma and packed data from the picture's
 * chunk list, so the picture must be loaded first. It fills a colour table, inflates all the data,
 * then goes through passes, rows, filters and samples, with one running offset into the inflated
 * bytes.
 */
#include "PngReference.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

std::string Be32Of(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string ChunkOf(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  // The length counts the data alone, while the checksum covers the type and the data but not the
  // length.
  return Be32Of(uint32_t(data.size())) + body + Be32Of(PngCrc(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// Ties go to a, then b, then c, and the order matters: a = 12, b = 9, c = 10 gives p = 11 with
// distances 1, 2, 1, so a wins over c.
int PlainPaeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::string PngFileOf(const TPngHeader& h, const std::string& inflated, const std::string& palette,
                      const std::string& transparency, const std::string& gamma) {
  uLongf size = compressBound(uLong(inflated.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(inflated.data()),
            uLong(inflated.size()), 1);
  packed.resize(size);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += ChunkOf("IHDR", Be32Of(h.Width) + Be32Of(h.Height) +
                             std::string{char(h.BitDepth), char(h.ColorType), 0, 0, char(h.Interlace)});
  if (!gamma.empty()) png += ChunkOf("gAMA", gamma);
  if (!palette.empty()) png += ChunkOf("PLTE", palette);
  if (!transparency.empty()) png += ChunkOf("tRNS", transparency);
  // Split in two, as the image data of most files are.
  png += ChunkOf("IDAT", packed.substr(0, packed.size() / 2)) + ChunkOf("IDAT", packed.substr(packed.size() / 2));
  return png + ChunkOf("IEND", "");
}

std::vector<uint32_t> PlainPngPixels(const TPngPicture& loaded) {
  const TPngHeader h = loaded.ChunkList.Find<TChunkIHDR>()->Header();
  const int depth = h.BitDepth, type = h.ColorType;
  const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
  const auto& gamma = loaded.Gamma();
  const bool keepAlpha = loaded.KeepAlpha;

  std::array<uint32_t, 256> lut;
  // Opaque black is the fallback: a palette index with no entry keeps it.
  lut.fill(0xFF000000u);
  if (type == 3) {
    const auto entries = loaded.ChunkList.Find<TChunkPLTE>()->Entries();
    for (size_t i = 0; i < entries.size(); ++i)
      lut[i] = 0xFF000000u | (uint32_t(entries[i].Red) << 16) | (uint32_t(entries[i].Green) << 8) | entries[i].Blue;
  } else if (type == 0 || type == 4) {
    // Sixteen-bit greys are looked up by their high byte, so 256 entries serve them too.
    const int n = depth == 16 ? 256 : 1 << depth;
    for (int k = 0; k < n; ++k) {
      // Spreads k over 0 to 255 with rounding before gamma applies: at depth 2, k = 1 gives (255 +
      // 1) / 3 = 85.
      const uint32_t v = gamma[(k * 255 + (n - 1) / 2) / (n - 1)];
      lut[k] = 0xFF000000u | v << 16 | v << 8 | v;
    }
  }
  const auto* trns = loaded.ChunkList.Find<TChunkTRNS>();
  const std::string key = trns ? trns->ChunkData : std::string();
  auto keyByte = [&key](size_t i) { return uint32_t(uint8_t(key[i])); };
  if (keepAlpha && type == 3)
    for (size_t i = 0; i < key.size() && i < 256; ++i) lut[i] = (lut[i] & 0xFFFFFFu) | keyByte(i) << 24;
  // The length checks keep keyByte from reading past a short tRNS chunk; such a key is ignored.
  const bool greyKey = keepAlpha && type == 0 && key.size() >= 2;
  const bool rgbKey = keepAlpha && type == 2 && key.size() >= 6;

  // Every pass's rows inflated at once; data that end early read as zeros.
  const std::string& packed = loaded.ChunkList.Find<TChunkIDAT>()->ChunkData;
  std::string raw;
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = uInt(packed.size());
  char piece[65536];
  // Stops at the stream's end or at an error and keeps what was inflated until then, so truncated
  // data still give their rows.
  for (int code = Z_OK; code == Z_OK;) {
    z.next_out = reinterpret_cast<Bytef*>(piece);
    z.avail_out = sizeof piece;
    code = inflate(&z, Z_NO_FLUSH);
    raw.append(piece, sizeof piece - z.avail_out);
    if (code == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);

  // First row, first column, row step and column step of each pass.
  static constexpr uint32_t adam7[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                           {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
  static constexpr uint32_t whole[1][4] = {{0, 0, 1, 1}};
  std::vector<uint32_t> pixels(size_t(h.Width) * h.Height, 0xFF000000u);
  // The filters work on whole bytes, so the distance to the left neighbour is at least one byte,
  // even at 1 bit per pixel.
  const size_t bitsPerPixel = size_t(channels) * depth, bpp = std::max<size_t>(1, bitsPerPixel / 8);
  size_t at = 0;
  for (int p = 0; p < (h.Interlace ? 7 : 1); ++p) {
    const uint32_t* pass = h.Interlace ? adam7[p] : whole[0];
    // An empty pass has no rows and no filter bytes either, so the offset must not move.
    if (h.Width <= pass[1] || h.Height <= pass[0]) continue;
    // Rounded up: a width of 9 in the second pass (start 4, step 8) gives (9 - 4 + 7) / 8 = 1
    // column.
    const size_t pw = (h.Width - pass[1] + pass[3] - 1) / pass[3], ph = (h.Height - pass[0] + pass[2] - 1) / pass[2];
    const size_t rowBytes = (pw * bitsPerPixel + 7) / 8;
    // The row above starts as zeros in each pass; passes do not filter against one another.
    std::vector<uint8_t> prev(rowBytes, 0), row(rowBytes);
    for (size_t r = 0; r < ph; ++r) {
      auto byteAt = [&](size_t i) { return at + i < raw.size() ? uint8_t(raw[at + i]) : uint8_t(0); };
      const int filter = byteAt(0);
      for (size_t i = 0; i < rowBytes; ++i) row[i] = byteAt(i + 1);
      at += rowBytes + 1;
      for (size_t i = 0; i < rowBytes; ++i) {
        // The row is restored in place from left to right, so a is already a finished byte when it
        // is used.
        const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        int predicted = 0;
        switch (filter) {
          case 0: break;
          case 1: predicted = a; break;
          case 2: predicted = b; break;
          case 3: predicted = (a + b) / 2; break;
          case 4: predicted = PlainPaeth(a, b, c); break;
          default: RaisePngError(peUnknownFilter);
        }
        row[i] = uint8_t(row[i] + predicted);
      }
      auto sample = [&](size_t x, int c) -> uint32_t {
        if (depth < 8) {
          const size_t bit = x * depth;
          // Samples are packed from the high bits down: at depth 2, x = 5 starts at bit 10, so
          // byte 1 is shifted right by 4.
          return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
        }
        const size_t i = x * channels + c;
        return depth == 16 ? (uint32_t(row[2 * i]) << 8 | row[2 * i + 1]) : row[i];
      };
      auto top = [depth](uint32_t s) { return depth == 16 ? s >> 8 : s; };
      for (size_t x = 0; x < pw; ++x) {
        uint32_t argb;
        if (type == 0) {
          argb = lut[top(sample(x, 0))];
          // The key is compared with the full sample, before 16 bits are cut to 8; otherwise near
          // colours would match too.
          if (greyKey && sample(x, 0) == (keyByte(0) << 8 | keyByte(1))) argb &= 0xFFFFFFu;
        } else if (type == 3) {
          argb = lut[sample(x, 0)];
        } else if (type == 4) {
          argb = lut[top(sample(x, 0))];
          if (keepAlpha) argb = (argb & 0xFFFFFFu) | top(sample(x, 1)) << 24;
        } else {
          const uint32_t r0 = sample(x, 0), g0 = sample(x, 1), b0 = sample(x, 2);
          argb = 0xFF000000u | uint32_t(gamma[top(r0)]) << 16 | uint32_t(gamma[top(g0)]) << 8 | gamma[top(b0)];
          if (type == 6 && keepAlpha) argb = (argb & 0xFFFFFFu) | top(sample(x, 3)) << 24;
          if (rgbKey && r0 == (keyByte(0) << 8 | keyByte(1)) && g0 == (keyByte(2) << 8 | keyByte(3)) &&
              b0 == (keyByte(4) << 8 | keyByte(5)))
            argb &= 0xFFFFFFu;
        }
        pixels[(pass[0] + r * pass[2]) * size_t(h.Width) + pass[1] + x * pass[3]] = argb;
      }
      prev = row;
    }
  }
  return pixels;
}
