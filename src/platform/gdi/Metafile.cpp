/*
 * Converts text between UTF-8 and UTF-16, and reads, checks and stores the bytes of an enhanced
 * metafile. ReadMetafileHeader is the gate: LoadFromBytes accepts bytes only after it succeeds,
 * then takes the natural size from the header's frame. Header() parses the stored bytes again on
 * each call, so no second copy of the header can fall out of step. The two frame conversions at 96
 * pixels per inch tie that size to hundredths of a millimetre.
 */
#include "Metafile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "EmfFormat.h"
#include "Streams.h"
#include "TextEncoding.h"

namespace emf {

// Bad input never stops the conversion. A wrong lead byte, a cut-off tail or a bad continuation
// byte gives one U+FFFD and moves on by a single byte, so a valid character right after the damage
// is kept: E2 82 41 becomes U+FFFD, U+FFFD, 'A'. No sequence yields more units than it has bytes,
// so the reserve is enough.
std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      n = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 4;
      cp = c & 0x07;
    } else {
      n = 0;
    }
    if (n == 0 || i + n > text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok || cp > 0x10FFFF) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here, whose top ten bits give 0xD83D and low ten bits 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // The reverse of the split above: 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      // The extra step of i skips the second half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;  // a lone surrogate
    }
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace emf

using namespace emf;

// There are 25400 micrometres in an inch, so 1920 pixels over 508000 micrometres give 96. An
// unknown size (0) falls back to 96 instead of dividing by zero.
double TMetafileHeader::PixelsPerInchX() const {
  return DeviceMicrometers.cx > 0 ? DevicePixels.cx * 25400.0 / DeviceMicrometers.cx : 96.0;
}

double TMetafileHeader::PixelsPerInchY() const {
  return DeviceMicrometers.cy > 0 ? DevicePixels.cy * 25400.0 / DeviceMicrometers.cy : 96.0;
}

namespace {
TRect RectAt(const uint8_t* p, size_t at) {
  return TRect{I32At(p, at), I32At(p, at + 4), I32At(p, at + 8), I32At(p, at + 12)};
}

// The description's text from `chars` UTF-16 units at `offset`: creator,
// a zero, title, zeros.
void ReadDescription(const uint8_t* p, size_t recordSize, uint32_t chars, uint32_t offset,
                     TMetafileHeader& h) {
  // The offset is compared before the subtraction, which would otherwise wrap round, and dividing
  // the room by 2 avoids overflow in doubling chars. A record of 132 bytes with its text at 108
  // has room for 12 units.
  if (chars == 0 || offset < MIN_HEADER_SIZE || offset > recordSize ||
      (recordSize - offset) / 2 < chars)
    return;
  std::u16string parts[2];
  int part = 0;
  // The second zero ends the loop, which also keeps part inside the two-element array.
  for (uint32_t i = 0; i < chars && part < 2; ++i) {
    const char16_t c = U16At(p, offset + 2 * i);
    if (c == 0)
      ++part;
    else
      parts[part].push_back(c);
  }
  h.Creator = Utf16ToUtf8(parts[0]);
  h.Description = Utf16ToUtf8(parts[1]);
}
}  // namespace

std::optional<TMetafileHeader> ReadMetafileHeader(const uint8_t* data, size_t size) {
  if (data == nullptr || size < MIN_HEADER_SIZE) return std::nullopt;
  if (U32At(data, 0) != EMR_HEADER) return std::nullopt;
  const uint32_t recordSize = U32At(data, 4);
  // Later reads rely on this: the record lies wholly inside data, so an offset checked against
  // recordSize is also inside the buffer.
  if (recordSize < MIN_HEADER_SIZE || recordSize > size || recordSize % 4 != 0) return std::nullopt;
  if (U32At(data, 40) != ENHMETA_SIGNATURE) return std::nullopt;
  TMetafileHeader h;
  h.Bounds = RectAt(data, 8);
  h.Frame = RectAt(data, 24);
  h.FileBytes = U32At(data, 48);
  h.Records = U32At(data, 52);
  h.Handles = U16At(data, 56);
  ReadDescription(data, recordSize, U32At(data, 60), U32At(data, 64), h);
  h.DevicePixels = {I32At(data, 72), I32At(data, 76)};
  const TSize mm{I32At(data, 80), I32At(data, 84)};
  // Below 2000000 mm the product with 1000 still fits an int; anything else counts as unknown (0).
  h.DeviceMicrometers = {mm.cx > 0 && mm.cx < 2000000 ? mm.cx * 1000 : 0,
                         mm.cy > 0 && mm.cy < 2000000 ? mm.cy * 1000 : 0};
  // The micrometre sizes (when the header carries them) are the exact ones.
  // A header this long may instead hold the description or pixel format,
  // so take them only when they lie before both.
  const uint32_t offDescription = U32At(data, 64);
  // The length test must come first, since a shorter record need not reach offset 92 or the
  // micrometre fields.
  if (recordSize >= HEADER_SIZE && (offDescription == 0 || offDescription >= HEADER_SIZE) &&
      (U32At(data, 92) == 0 || U32At(data, 92) >= HEADER_SIZE)) {
    const auto umX = static_cast<int32_t>(U32At(data, 100));
    const auto umY = static_cast<int32_t>(U32At(data, 104));
    if (umX > 0 && umY > 0) h.DeviceMicrometers = {umX, umY};
  }
  if (h.DevicePixels.cx <= 0 || h.DevicePixels.cy <= 0) h.DevicePixels = {0, 0};
  return h;
}

// One inch is 2540 hundredths of a millimetre, or 96 pixels. The difference comes in as 64 bits
// because right minus left can exceed an int.
int FrameToScreenPixels(int64_t hundredthsOfMm) {
  const double pixels = std::lround(static_cast<double>(hundredthsOfMm) * 96.0 / 2540.0);
  return static_cast<int>(std::clamp(pixels, double{INT32_MIN}, double{INT32_MAX}));
}

// One hundredth of a millimetre is about 0.04 pixel, so the loss to whole numbers here vanishes
// when FrameToScreenPixels rounds: 100 pixels are 2645.8, and both 2645 and 2646 lead back to 100.
int ScreenPixelsToFrame(int pixels) { return SaturatedInt(pixels * 2540.0 / 96.0); }

std::optional<TMetafileHeader> TMetafile::Header() const {
  return ReadMetafileHeader(Data.data(), Data.size());
}

void TMetafile::LoadFromBytes(std::vector<uint8_t> bytes) {
  // Parsing before Data is touched is what keeps the old picture when the bytes are refused. The
  // header holds its own copies, so it stays valid after the move.
  const auto h = ReadMetafileHeader(bytes.data(), bytes.size());
  if (!h) throw EMetafileError("Not an enhanced metafile");
  Data = std::move(bytes);
  // A hostile frame may span more than an int holds.
  Width = FrameToScreenPixels(static_cast<int64_t>(h->Frame.Right) - h->Frame.Left);
  Height = FrameToScreenPixels(static_cast<int64_t>(h->Frame.Bottom) - h->Frame.Top);
}

void TMetafile::LoadFromFile(const std::string& fileName) {
  const std::string bytes = ReadFileBytes(fileName);
  LoadFromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void TMetafile::SaveToFile(const std::string& fileName) const {
  if (Data.empty()) throw EMetafileError("The metafile holds no picture");
  WriteFileBytes(fileName, std::string(Data.begin(), Data.end()));
}

void TMetafile::Clear() {
  Data.clear();
  Width = Height = 0;
}
