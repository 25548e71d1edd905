#include "CompoundFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {
uint32_t U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const unsigned char* p) { return U16(p) | (U16(p + 2) << 16); }

constexpr uint32_t kEndOfChain = 0xFFFFFFFE, kFreeSector = 0xFFFFFFFF;
constexpr uint64_t kWholeChain = std::numeric_limits<uint64_t>::max();
constexpr size_t kHeaderSize = 512, kEntrySize = 128, kMiniSectorSize = 64;
const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

char16_t Folded(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }
}  // namespace

bool IsCompoundFile(std::string_view bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

namespace {
void PutCompound16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void PutCompound32(std::string& s, size_t at, uint32_t v) {
  PutCompound16(s, at, v & 0xFFFF);
  PutCompound16(s, at + 2, v >> 16);
}
}  // namespace

std::string CompoundFileOf(std::u16string_view name, std::string_view stream) {
  constexpr size_t kSector = 512, kPerSector = kSector / 4, kHeaderFat = 109, kMiniCutoff = 4096;
  constexpr uint32_t kFatSector = 0xFFFFFFFD, kDifatSector = 0xFFFFFFFC, kNoStream = 0xFFFFFFFF;
  if (stream.size() > 0x7FFFFFFF) return {};
  const size_t size = std::max(stream.size(), kMiniCutoff);
  const size_t streamSectors = (size + kSector - 1) / kSector;
  // Sectors: the stream's, one directory sector, then the allocation
  // table's and the DIFAT's, which must cover themselves too.
  size_t fatSectors = 0, difatSectors = 0;
  for (;;) {
    const size_t total = streamSectors + 1 + fatSectors + difatSectors;
    const size_t fat = (total + kPerSector - 1) / kPerSector;
    const size_t difat = fat > kHeaderFat ? (fat - kHeaderFat + kPerSector - 2) / (kPerSector - 1) : 0;
    if (fat == fatSectors && difat == difatSectors) break;
    fatSectors = fat;
    difatSectors = difat;
  }
  const size_t directory = streamSectors, firstFat = directory + 1, firstDifat = firstFat + fatSectors;
  const size_t total = firstDifat + difatSectors;

  std::string out((1 + total) * kSector, '\0');
  const auto sector = [](size_t n) { return (n + 1) * kSector; };
  for (int i = 0; i < 8; ++i) out[static_cast<size_t>(i)] = static_cast<char>(kSignature[i]);
  PutCompound16(out, 0x18, 0x3E);    // minor version
  PutCompound16(out, 0x1A, 3);       // major version: 512-byte sectors
  PutCompound16(out, 0x1C, 0xFFFE);  // little-endian
  PutCompound16(out, 0x1E, 9);       // sector shift
  PutCompound16(out, 0x20, 6);       // mini sector shift
  PutCompound32(out, 0x2C, static_cast<uint32_t>(fatSectors));
  PutCompound32(out, 0x30, static_cast<uint32_t>(directory));
  PutCompound32(out, 0x38, kMiniCutoff);
  PutCompound32(out, 0x3C, kEndOfChain);  // no mini FAT
  PutCompound32(out, 0x44, difatSectors > 0 ? static_cast<uint32_t>(firstDifat) : kEndOfChain);
  PutCompound32(out, 0x48, static_cast<uint32_t>(difatSectors));
  // Where each allocation table sector is: the header's 109, then the DIFAT
  // sectors' 127 each, chained by their last entry.
  for (size_t i = 0; i < kHeaderFat + difatSectors * (kPerSector - 1); ++i) {
    const uint32_t value = i < fatSectors ? static_cast<uint32_t>(firstFat + i) : kFreeSector;
    if (i < kHeaderFat) {
      PutCompound32(out, 0x4C + 4 * i, value);
    } else {
      const size_t d = (i - kHeaderFat) / (kPerSector - 1), k = (i - kHeaderFat) % (kPerSector - 1);
      PutCompound32(out, sector(firstDifat + d) + 4 * k, value);
    }
  }
  for (size_t d = 0; d < difatSectors; ++d)
    PutCompound32(out, sector(firstDifat + d) + 4 * (kPerSector - 1),
                  d + 1 < difatSectors ? static_cast<uint32_t>(firstDifat + d + 1) : kEndOfChain);
  // The allocation table: the stream's chain, the directory's, the table's
  // own sectors and the DIFAT's; the rest of its last sector is free.
  for (size_t n = 0; n < fatSectors * kPerSector; ++n) {
    uint32_t value = kFreeSector;
    if (n < streamSectors) value = n + 1 < streamSectors ? static_cast<uint32_t>(n + 1) : kEndOfChain;
    else if (n == directory) value = kEndOfChain;
    else if (n < firstDifat && n >= firstFat) value = kFatSector;
    else if (n < total && n >= firstDifat) value = kDifatSector;
    PutCompound32(out, sector(firstFat + n / kPerSector) + 4 * (n % kPerSector), value);
  }
  // The directory: the root (no mini stream) and the stream, its child;
  // the two other entries of the sector are unused.
  const size_t dir = sector(directory);
  const auto entry = [&](size_t at, std::u16string_view entryName, unsigned type, uint32_t child, uint32_t start,
                         uint32_t bytes) {
    const size_t chars = std::min<size_t>(entryName.size(), 31);
    for (size_t i = 0; i < chars; ++i) PutCompound16(out, at + 2 * i, entryName[i]);
    PutCompound16(out, at + 0x40, static_cast<uint32_t>(2 * chars + 2));
    out[at + 0x42] = static_cast<char>(type);
    out[at + 0x43] = 1;  // black
    PutCompound32(out, at + 0x44, kNoStream);
    PutCompound32(out, at + 0x48, kNoStream);
    PutCompound32(out, at + 0x4C, child);
    PutCompound32(out, at + 0x74, start);
    PutCompound32(out, at + 0x78, bytes);
  };
  entry(dir, u"Root Entry", 5, 1, kEndOfChain, 0);
  entry(dir + kEntrySize, name, 2, kNoStream, 0, static_cast<uint32_t>(size));
  for (size_t at = dir + 2 * kEntrySize; at < dir + kSector; at += kEntrySize)
    for (size_t link : {0x44, 0x48, 0x4C}) PutCompound32(out, at + link, kNoStream);
  std::copy(stream.begin(), stream.end(), out.begin() + static_cast<std::ptrdiff_t>(sector(0)));
  return out;
}

const unsigned char* TCompoundFile::Sector(uint32_t n) const {
  const uint64_t at = (static_cast<uint64_t>(n) + 1) * SectorSize;
  return at + SectorSize <= Data.size() ? reinterpret_cast<const unsigned char*>(Data.data()) + at : nullptr;
}

// A sector past the end of the file: one that the allocation table
// covers was cut off; one beyond it never existed.
TCompoundFile::TResult TCompoundFile::Missing(uint32_t n) const {
  return n < Coverage ? TResult::Truncated : TResult::Damaged;
}

// The FAT from the header's 109 entries and the DIFAT sectors.
TCompoundFile::TResult TCompoundFile::ReadFat() {
  const auto* header = reinterpret_cast<const unsigned char*>(Data.data());
  std::vector<uint32_t> fatSectors;
  for (int i = 0; i < 109; ++i) fatSectors.push_back(U32(header + 0x4C + 4 * i));
  const size_t perSector = SectorSize / 4;
  const size_t fileSectors = Data.size() / SectorSize;
  Coverage = uint64_t(U32(header + 0x2C)) * perSector;
  uint32_t next = U32(header + 0x44);
  // The DIFAT chain visits each sector of the file at most once.
  std::vector<bool> visited(fileSectors);
  for (uint32_t count = U32(header + 0x48); count > 0 && next < kEndOfChain; --count) {
    if (next < visited.size()) {
      if (visited[next]) return TResult::Loops;
      visited[next] = true;
    }
    const unsigned char* s = Sector(next);
    if (!s) return Missing(next);
    for (size_t i = 0; i + 1 < perSector; ++i) fatSectors.push_back(U32(s + 4 * i));
    next = U32(s + 4 * (perSector - 1));
  }
  const uint32_t fatCount = U32(header + 0x2C);
  if (fatCount > fatSectors.size()) return TResult::Damaged;
  Fat.clear();
  Coverage = uint64_t(fatCount) * perSector;
  for (uint32_t i = 0; i < fatCount; ++i) {
    if (fatSectors[i] == kFreeSector) continue;
    const unsigned char* s = Sector(fatSectors[i]);
    if (!s) return Missing(fatSectors[i]);
    // Each FAT sector is a sector of its own: more of them than the file
    // has sectors means some are listed again and again, which would let
    // a few kilobytes claim a table of gigabytes. The entries past the
    // file's sectors describe none, so the table ends there, and a chain
    // that goes round in it is named for what it does (a loop).
    if (Fat.size() / perSector >= fileSectors) break;
    for (size_t k = 0; k < perSector; ++k) Fat.push_back(U32(s + 4 * k));
  }
  return Fat.empty() ? TResult::Damaged : TResult::Ok;
}

// The sectors of a chain (of the file, or of the mini stream when `mini`
// is given), cut to `size` bytes.
TCompoundFile::TResult TCompoundFile::Chain(uint32_t start, const std::vector<uint32_t>& fat, TBytes& out,
                                            uint64_t size, size_t unit, const TBytes* mini) const {
  out.clear();
  // A chain visits each sector at most once, so it has no more links than
  // there are sectors to visit (in the file, or in the mini stream); a loop
  // in the table ends there instead of copying sectors until memory ends.
  const size_t sectors = mini ? mini->size() / unit : Data.size() / SectorSize;
  size_t left = std::min(fat.size(), sectors) + 1;
  // A chain that comes back to a sector before the stream's size is
  // reached would give the same bytes again as more of the stream.
  std::vector<bool> visited(std::min(fat.size(), sectors + 1));
  for (uint32_t n = start; n != kEndOfChain && out.size() < size; n = fat[n]) {
    if (n >= fat.size() || --left == 0) return TResult::Damaged;
    if (n < visited.size()) {
      if (visited[n]) return TResult::Loops;
      visited[n] = true;
    }
    const unsigned char* s = nullptr;
    if (mini) {
      const uint64_t at = static_cast<uint64_t>(n) * unit;
      if (at + unit > mini->size()) return TResult::Damaged;
      s = mini->data() + at;
    } else if (!(s = Sector(n))) {
      return Missing(n);
    }
    out.insert(out.end(), s, s + unit);
  }
  if (size != kWholeChain) {
    if (out.size() < size) return TResult::Damaged;
    out.resize(static_cast<size_t>(size));
  }
  return TResult::Ok;
}

TCompoundFile::TResult TCompoundFile::Stream(std::u16string_view name, TBytes& out) {
  if (Data.size() < kHeaderSize || !IsCompoundFile(Data)) return TResult::NotFound;
  const auto* header = reinterpret_cast<const unsigned char*>(Data.data());
  const uint32_t shift = U16(header + 0x1E), miniShift = U16(header + 0x20);
  if ((shift != 9 && shift != 12) || miniShift != 6) return TResult::Damaged;
  SectorSize = size_t(1) << shift;
  if (const TResult fat = ReadFat(); fat != TResult::Ok) return fat;
  TBytes directory;
  if (const TResult dir = Chain(U32(header + 0x30), Fat, directory, kWholeChain, SectorSize, nullptr);
      dir != TResult::Ok)
    return dir;
  TBytes miniStream;
  bool haveMini = false;
  for (size_t at = 0; at + kEntrySize <= directory.size(); at += kEntrySize) {
    const unsigned char* entry = &directory[at];
    const uint32_t nameBytes = U16(entry + 0x40);
    const unsigned type = entry[0x42];
    const uint32_t start = U32(entry + 0x74);
    // Version 3 files keep only the low half of a size; the high half may
    // hold anything.
    const uint64_t size = U32(entry + 0x78) | (shift == 12 ? uint64_t(U32(entry + 0x7C)) << 32 : 0);
    if (type == 5 && !haveMini) {  // the root: its stream is the mini stream
      if (size > Data.size()) return TResult::Truncated;
      if (const TResult r = Chain(start, Fat, miniStream, size, SectorSize, nullptr); r != TResult::Ok) return r;
      haveMini = true;
      continue;
    }
    if (type != 2 || nameBytes < 2 || nameBytes > 64 || (nameBytes - 2) / 2 != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = Folded(U16(entry + 2 * i)) == Folded(name[i]);
    if (!same) continue;
    // A stream cannot hold more than the file does.
    if (size > Data.size()) return TResult::Truncated;
    if (size >= U32(header + 0x38)) return Chain(start, Fat, out, size, SectorSize, nullptr);
    if (!haveMini) return TResult::Damaged;  // the root comes first
    std::vector<uint32_t> miniFat;
    TBytes table;
    if (const TResult r = Chain(U32(header + 0x3C), Fat, table, kWholeChain, SectorSize, nullptr); r != TResult::Ok)
      return r;
    for (size_t i = 0; i + 4 <= table.size(); i += 4) miniFat.push_back(U32(&table[i]));
    return Chain(start, miniFat, out, size, kMiniSectorSize, &miniStream);
  }
  return TResult::NotFound;
}
