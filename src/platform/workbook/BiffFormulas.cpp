/*
 * Reads the stored results of a sheet's formulas straight from a binary .xls file, without
 * calculating anything. TCompoundFile unpacks the Workbook stream from the file's sectors,
 * TRecords steps through that stream, and ReadFormulaResults first finds the sheet's offset in the
 * global records, then collects values from the FORMULA records there. A text result arrives
 * separately, in a later STRING record, so the cell is remembered until it comes. If the file,
 * stream or sheet cannot be read the result is an empty map.
 */
#include "BiffFormulas.h"

#include "TextEncoding.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace {
using TBytes = std::vector<unsigned char>;

// Little-endian whatever the host, and free of alignment demands: bytes 34 12 give 0x1234. The
// result is unsigned so that U32 can shift the upper half without sign trouble.
uint32_t U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const unsigned char* p) { return U16(p) | (U16(p + 2) << 16); }

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
// Given to Chain as the size when the length is not known: it then takes the whole chain, up to
// this limit, and does not require that many bytes.
constexpr size_t kMaxStream = size_t(1) << 30;

// A compound file's streams by name (the root storage's direct streams
// are enough: the Workbook stream lives there).
class TCompoundFile {
public:
  explicit TCompoundFile(TBytes data) : Data(std::move(data)) {}

  // Each call sets SectorSize and rebuilds Fat, which the helpers below rely on; that is why both
  // are mutable. The name must match exactly, including case.
  bool Stream(std::u16string_view name, TBytes& out) const {
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (Data.size() < 512 || std::memcmp(Data.data(), kSignature, 8) != 0) return false;
    const uint32_t shift = U16(&Data[0x1E]), miniShift = U16(&Data[0x20]);
    // Sectors are 512 or 4096 bytes. Mini sectors must be 64, the size MiniChain has built in.
    if ((shift != 9 && shift != 12) || miniShift != 6) return false;
    SectorSize = size_t(1) << shift;
    if (!ReadFat()) return false;
    TBytes directory;
    if (!Chain(U32(&Data[0x30]), Fat, directory, kMaxStream)) return false;
    TBytes root;
    // Directory entries are 128 bytes each. The root entry comes first, so its mini stream is
    // loaded before a small stream needs it.
    for (size_t at = 0; at + 128 <= directory.size(); at += 128) {
      const unsigned char* entry = &directory[at];
      const uint32_t nameBytes = U16(entry + 0x40);
      const unsigned type = entry[0x42];
      const uint32_t start = U32(entry + 0x74), size = U32(entry + 0x78);
      if (type == 5) {  // the root: its stream is the mini stream
        if (!Chain(start, Fat, root, size)) return false;
        continue;
      }
      // The stored name length is in bytes and includes the terminating null: "Workbook" has 18,
      // and (18 - 2) / 2 = 8 characters.
      if (type != 2 || nameBytes < 2 || nameBytes > 64 || (nameBytes - 2) / 2 != name.size()) continue;
      bool same = true;
      for (size_t i = 0; i < name.size() && same; ++i) same = U16(entry + 2 * i) == name[i];
      if (!same) continue;
      // The header states the cutoff size. Streams of at least that size use ordinary sectors;
      // smaller ones lie in the root's mini stream and are chained by the mini FAT.
      if (size >= U32(&Data[0x38])) return Chain(start, Fat, out, size);
      std::vector<uint32_t> miniFat;
      TBytes table;
      if (!Chain(U32(&Data[0x3C]), Fat, table, kMaxStream)) return false;
      for (size_t i = 0; i + 4 <= table.size(); i += 4) miniFat.push_back(U32(&table[i]));
      return MiniChain(start, miniFat, root, out, size);
    }
    return false;
  }

private:
  const unsigned char* Sector(uint32_t n) const {
    // The header occupies the first sector's space, so sector 0 starts at 512 with 512-byte
    // sectors and at 4096 with larger ones. A sector not wholly inside the file gives null.
    const size_t at = (static_cast<size_t>(n) + 1) * SectorSize;
    return at + SectorSize <= Data.size() ? &Data[at] : nullptr;
  }

  // The FAT from the header's 109 entries and the DIFAT sectors.
  bool ReadFat() const {
    std::vector<uint32_t> fatSectors;
    for (int i = 0; i < 109; ++i) fatSectors.push_back(U32(&Data[0x4C + 4 * i]));
    uint32_t next = U32(&Data[0x44]);
    const size_t perSector = SectorSize / 4;
    // Both the free marker and the end marker stop the walk, as does the header's sector count.
    for (uint32_t count = U32(&Data[0x48]); count > 0 && next < kEndOfChain; --count) {
      const unsigned char* s = Sector(next);
      if (!s) return false;
      // The last entry of a DIFAT sector links to the next one: 512 bytes hold 127 FAT sector
      // numbers and the link.
      for (size_t i = 0; i + 1 < perSector; ++i) fatSectors.push_back(U32(s + 4 * i));
      next = U32(s + 4 * (perSector - 1));
    }
    const uint32_t fatCount = U32(&Data[0x2C]);
    Fat.clear();
    // Unused slots among the 109 hold no sector number, so only as many as the header counts are
    // followed.
    for (uint32_t i = 0; i < fatCount && i < fatSectors.size(); ++i) {
      const unsigned char* s = Sector(fatSectors[i]);
      if (!s) return false;
      for (size_t k = 0; k < perSector; ++k) Fat.push_back(U32(s + 4 * k));
    }
    return !Fat.empty();
  }

  // The sectors of a chain, cut to `size` bytes; a chain that loops or
  // leaves the file is refused.
  bool Chain(uint32_t start, const std::vector<uint32_t>& fat, TBytes& out, size_t size) const {
    out.clear();
    // A chain visits each sector of the file at most once.
    const size_t sectors = Data.size() / SectorSize;
    for (uint32_t n = start; n != kEndOfChain && out.size() < size;) {
      const unsigned char* s = n < fat.size() ? Sector(n) : nullptr;
      // Checked before each copy: a chain that has already gathered as many sectors as the file
      // could hold must be looping.
      if (!s || out.size() / SectorSize >= sectors) return false;
      out.insert(out.end(), s, s + SectorSize);
      n = fat[n];
    }
    if (size != kMaxStream && out.size() < size) return false;
    if (out.size() > size) out.resize(size);
    return true;
  }

  bool MiniChain(uint32_t start, const std::vector<uint32_t>& miniFat, const TBytes& miniStream, TBytes& out,
                 size_t size) const {
    out.clear();
    for (uint32_t n = start; n != kEndOfChain && out.size() < size;) {
      const size_t at = static_cast<size_t>(n) * 64;
      // The same guards as in Chain, with the mini stream's length as the limit that stops a loop.
      if (n >= miniFat.size() || at + 64 > miniStream.size() || out.size() >= miniStream.size()) return false;
      out.insert(out.end(), miniStream.begin() + static_cast<long>(at), miniStream.begin() + static_cast<long>(at) + 64);
      n = miniFat[n];
    }
    if (out.size() < size) return false;
    out.resize(size);
    return true;
  }

  TBytes Data;
  mutable size_t SectorSize = 512;
  mutable std::vector<uint32_t> Fat;
};

// `count` characters, one byte (Latin-1) or two (UTF-16, surrogate pairs
// joined) each; false when the bytes run out.
bool ReadChars(const unsigned char*& p, const unsigned char* end, size_t count, bool wide, std::string& out) {
  const size_t width = wide ? 2 : 1;
  // Checked for all characters at once, so nothing is appended when they do not fit. Here count is
  // in UTF-16 units, and a surrogate pair uses two of them.
  if (static_cast<size_t>(end - p) < count * width) return false;
  for (size_t i = 0; i < count; ++i, p += width) {
    char32_t c = wide ? U16(p) : *p;
    if (wide && c >= 0xD800 && c <= 0xDBFF && i + 1 < count && U16(p + 2) >= 0xDC00 && U16(p + 2) <= 0xDFFF) {
      // D83D DE00, for example, gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra steps of
      // p and i skip the second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (U16(p + 2) - 0xDC00);
      p += 2;
      ++i;
    }
    AppendUtf8(out, c);
  }
  return true;
}

// Data points into the stream's buffer, so a record is usable only while that buffer exists
// unchanged.
struct TRecord {
  uint32_t Type = 0;
  const unsigned char* Data = nullptr;
  size_t Size = 0;
};

// The records of a stream from `at`, each checked against the stream's end.
class TRecords {
public:
  TRecords(const TBytes& stream, size_t at) : Stream(stream), At(at) {}
  // A record is a two-byte type, a two-byte length and the data: one at 0 with 16 bytes of data
  // puts the next at 20. On failure the position stays, so further calls fail too.
  bool Next(TRecord& r) {
    if (At + 4 > Stream.size()) return false;
    r.Type = U16(&Stream[At]);
    r.Size = U16(&Stream[At + 2]);
    if (At + 4 + r.Size > Stream.size()) return false;
    r.Data = &Stream[At + 4];
    At += 4 + r.Size;
    return true;
  }
  size_t Position() const { return At; }

private:
  const TBytes& Stream;
  size_t At;
};

// Record types that are acted on; others are passed over by their length.
constexpr uint32_t kFormula = 0x0006, kString = 0x0207, kContinue = 0x003C, kBoundSheet = 0x0085, kEof = 0x000A;

// The text of a STRING record and the CONTINUE records after it.
bool StringResult(const TRecord& first, TRecords& records, std::string& text) {
  if (first.Size < 3) return false;
  // Counts characters, not bytes, over the whole text; it carries on across the continuations.
  size_t left = U16(first.Data);
  bool wide = first.Data[2] & 1;
  const unsigned char* p = first.Data + 3;
  const unsigned char* end = first.Data + first.Size;
  for (;;) {
    // A record may end before the text does, so only the characters it holds are read. With 10
    // left and 12 bytes of wide text, 6 are read and 4 remain for the CONTINUE record.
    const size_t fits = std::min(left, static_cast<size_t>(end - p) / (wide ? 2 : 1));
    if (!ReadChars(p, end, fits, wide, text)) return false;
    left -= fits;
    if (left == 0) return true;
    TRecord more;
    if (!records.Next(more) || more.Type != kContinue || more.Size < 1) return false;
    wide = more.Data[0] & 1;  // each continuation states its own width
    p = more.Data + 1;
    end = more.Data + more.Size;
  }
}
}  // namespace

std::map<std::pair<unsigned, unsigned>, TFormulaResult> ReadFormulaResults(const std::string& fileName,
                                                                           const std::string& sheetName) {
  std::map<std::pair<unsigned, unsigned>, TFormulaResult> results;
  std::ifstream in(fileName, std::ios::binary);
  TBytes stream;
  if (!in || !TCompoundFile(TBytes(std::istreambuf_iterator<char>(in), {})).Stream(u"Workbook", stream))
    return results;

  // The sheet's substream starts where its BOUNDSHEET record says.
  size_t sheetAt = 0;
  TRecords globals(stream, 0);
  // An offset of 0 can mean "not found", because the global records themselves start there. Their
  // EOF ends the search before any sheet's records.
  for (TRecord r; sheetAt == 0 && globals.Next(r) && r.Type != kEof;) {
    if (r.Type != kBoundSheet || r.Size < 8) continue;
    const unsigned char* p = r.Data + 8;
    std::string name;
    // Byte 6 is the name's length in characters and bit 0 of byte 7 its width. ReadChars yields
    // UTF-8, so sheetName must be UTF-8 as well.
    if (ReadChars(p, r.Data + r.Size, r.Data[6], r.Data[7] & 1, name) && name == sheetName) sheetAt = U32(r.Data);
  }
  if (sheetAt == 0 || sheetAt >= stream.size()) return results;

  TRecords records(stream, sheetAt);
  TRecord r;
  records.Next(r);  // the sheet's BOF
  std::pair<unsigned, unsigned> pendingText{0, 0};
  bool textPending = false;
  while (records.Next(r) && r.Type != kEof) {
    // Row, column and format take 6 bytes and the value 8, hence the minimum of 14.
    if (r.Type == kFormula && r.Size >= 14) {
      // A new formula drops an unanswered wait, so a later STRING cannot be credited to the
      // earlier cell.
      textPending = false;
      const unsigned char* value = r.Data + 6;
      // Row first, then column, both counted from 0 as the record stores them.
      const std::pair<unsigned, unsigned> cell{U16(r.Data), U16(r.Data + 2)};
      using K = TFormulaResult::TKind;
      // FFFF in the last two bytes marks a result that is not a number, its kind being in the
      // first byte. No finite double has those top bits: 1.0, for instance, has 3FF0.
      if (U16(value + 6) != 0xFFFF) {
        double number = 0;
        const uint64_t bits = U32(value) | (uint64_t(U32(value + 4)) << 32);
        std::memcpy(&number, &bits, sizeof number);
        if (std::isfinite(number)) results[cell] = {K::Number, number, {}};
      } else if (value[0] == 1) {
        results[cell] = {K::Boolean, value[2] != 0 ? 1.0 : 0.0, {}};
      } else if (value[0] == 0) {
        pendingText = cell;  // the text follows in a STRING record
        textPending = true;
      } else if (value[0] == 3) {
        // Blank text is complete in itself, so no STRING record is awaited.
        results[cell] = {K::Text, 0, {}};
      }  // 2: an error, which has no value
    } else if (r.Type == kString && textPending) {
      // Records of other types may stand between the formula and its STRING without ending the
      // wait; the first STRING does end it.
      textPending = false;
      std::string text;
      // A text that breaks off is not stored in part: its cell stays out of the map.
      if (StringResult(r, records, text)) results[pendingText] = {TFormulaResult::TKind::Text, 0, text};
    }
  }
  return results;
}
