/*
 * Gives the numbers and byte order of a metafile one home, so that writing and reading cannot
 * drift apart. TWriter appends values to a growing buffer and can later overwrite a 32-bit field
 * in it; the At functions read the same layouts back from a raw pointer. Signed and float values
 * pass through the unsigned forms in both directions, so the byte order is decided in U32, U16,
 * PutU32, U32At and U16At alone.
 */
#pragma once
// Record types and constants of the enhanced-metafile format that the
// writer and the player share, and the little-endian byte helpers both use.
// Only what our drawing writes or the player replays is named here.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace emf {

// These numbers are stored in files, so they must not be changed or closed up. The 32-bit base
// type matches a record's type field. Names ending in 16 are the forms whose points have 16-bit
// coordinates.
enum TRecordType : uint32_t {
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_EOF = 14,
  EMR_SETPIXELV = 15,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETROP2 = 20,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_MOVETOEX = 27,
  EMR_EXCLUDECLIPRECT = 29,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_LINETO = 54,
  EMR_BEGINPATH = 59,
  EMR_ENDPATH = 60,
  EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63,
  EMR_STROKEPATH = 64,
  EMR_SELECTCLIPPATH = 67,
  EMR_ABORTPATH = 68,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_EXTCREATEPEN = 95,
};

constexpr uint32_t ENHMETA_SIGNATURE = 0x464D4520;  // " EMF"
constexpr uint32_t HEADER_SIZE = 108;               // with both header extensions
constexpr uint32_t MIN_HEADER_SIZE = 88;

// Stock objects are selected by index with the high bit set.
constexpr uint32_t STOCK_OBJECT = 0x80000000;
// A stock object is selected as STOCK_OBJECT | index, so NULL_BRUSH becomes 0x80000005.
constexpr uint32_t WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3,
                   BLACK_BRUSH = 4, NULL_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8;

constexpr uint32_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4,
                   PS_NULL = 5, PS_STYLE_MASK = 0x0F;
constexpr uint32_t BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2;
constexpr uint32_t HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3,
                   HS_CROSS = 4, HS_DIAGCROSS = 5;
constexpr uint32_t TRANSPARENT = 1, OPAQUE = 2;
constexpr uint32_t R2_NOTXORPEN = 10, R2_COPYPEN = 13;
// Bit 0 lies outside both alignment masks of Canvas.h (6 and 24), so it has to be tested
// separately.
constexpr uint32_t TA_UPDATECP = 1;
// These are separate bits that may be combined, unlike the RGN values below, which are compared
// whole.
constexpr uint32_t ETO_OPAQUE = 2, ETO_CLIPPED = 4;
constexpr uint32_t RGN_AND = 1, RGN_OR = 2, RGN_COPY = 5;
constexpr uint32_t MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4,
                   MM_HIENGLISH = 5, MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;
constexpr uint32_t MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3, MWT_SET = 4;
constexpr uint32_t GM_COMPATIBLE = 1;
constexpr uint32_t DIB_RGB_COLORS = 0;
constexpr uint32_t SRCCOPY = 0x00CC0020, PATCOPY = 0x00F00021;
constexpr uint32_t BI_RGB = 0, BI_BITFIELDS = 3;
constexpr uint32_t DEFAULT_CHARSET = 1;
constexpr int FW_NORMAL = 400, FW_BOLD = 700;
// 28 bytes of numeric fields plus FACE_NAME_CHARS UTF-16 units of 2 bytes each: 28 + 64 = 92.
constexpr size_t LOGFONTW_SIZE = 92;
constexpr size_t FACE_NAME_CHARS = 32;

// Appends little-endian values.
class TWriter {
public:
  std::vector<uint8_t> Bytes;
  void U32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    Bytes.insert(Bytes.end(), b, b + 4);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U16(uint16_t v) {
    Bytes.push_back(static_cast<uint8_t>(v));
    Bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U8(uint8_t v) { Bytes.push_back(v); }
  void F32(float v) {
    uint32_t u;
    // Copies the bit pattern, not the number: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
    std::memcpy(&u, &v, 4);
    U32(u);
  }
  // Counts from the start of Bytes, so it aligns a record only if that record began on a multiple
  // of four. Length 5 grows to 8; 8 stays.
  void Pad4() {
    while (Bytes.size() % 4 != 0) Bytes.push_back(0);
  }
  // Overwrites and never grows the buffer, so at + 4 must not exceed Bytes.size(). Suits a size or
  // count known only after later data is written.
  void PutU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) Bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// Reads little-endian values at byte offsets; the caller has checked that
// the offsets lie inside the data.
inline uint32_t U32At(const uint8_t* p, size_t at) {
  // Each byte is widened before the shift, since 0x80 or more shifted by 24 would not fit a signed
  // int.
  return static_cast<uint32_t>(p[at]) | (static_cast<uint32_t>(p[at + 1]) << 8) |
         (static_cast<uint32_t>(p[at + 2]) << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
}
inline int32_t I32At(const uint8_t* p, size_t at) { return static_cast<int32_t>(U32At(p, at)); }
inline uint16_t U16At(const uint8_t* p, size_t at) {
  return static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
}
// The cast restores the sign: FF FF reads as 65535 and becomes -1.
inline int16_t I16At(const uint8_t* p, size_t at) { return static_cast<int16_t>(U16At(p, at)); }
inline float F32At(const uint8_t* p, size_t at) {
  const uint32_t u = U32At(p, at);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// UTF-8 to UTF-16 code units and back (invalid bytes become U+FFFD).
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace emf
