#include "CompoundFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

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
  // A file of n sectors needs fewer than n DIFAT sectors; more is a loop.
  const size_t fileSectors = Data.size() / SectorSize;
  Coverage = uint64_t(U32(header + 0x2C)) * perSector;
  uint32_t next = U32(header + 0x44);
  for (uint32_t count = U32(header + 0x48); count > 0 && next < kEndOfChain; --count) {
    if (fatSectors.size() / (perSector - 1) > fileSectors + 1) return TResult::Damaged;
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
    // a few kilobytes claim a table of gigabytes.
    if (Fat.size() / perSector >= fileSectors) return TResult::Damaged;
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
  for (uint32_t n = start; n != kEndOfChain && out.size() < size; n = fat[n]) {
    if (n >= fat.size() || --left == 0) return TResult::Damaged;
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
