#pragma once
// Builds a minimal compound file (the container of .xls workbooks) around
// one stream, for tests and fuzz targets: a header, one FAT sector, one
// directory sector (the root and the stream) and the stream's sectors. The
// stream is padded to at least 4,096 bytes so that it lives in ordinary
// sectors; one FAT sector limits it to 126 sectors (64,512 bytes).
#include <cstdint>
#include <string>

namespace compound_builder {
inline void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}
inline void Entry(std::string& dir, size_t at, const std::u16string& name, unsigned type, uint32_t child,
                  uint32_t start, uint32_t size) {
  for (size_t i = 0; i < name.size(); ++i) Put16(dir, at + 2 * i, name[i]);
  Put16(dir, at + 0x40, static_cast<uint32_t>(2 * name.size() + 2));
  dir[at + 0x42] = static_cast<char>(type);
  dir[at + 0x43] = 1;  // black
  Put32(dir, at + 0x44, 0xFFFFFFFF);
  Put32(dir, at + 0x48, 0xFFFFFFFF);
  Put32(dir, at + 0x4C, child);
  Put32(dir, at + 0x74, start);
  Put32(dir, at + 0x78, size);
}
}  // namespace compound_builder

// A compound file holding `stream` under `name` ("Workbook" for BIFF8,
// "Book" for BIFF5); an empty string when the stream is too long.
inline std::string CompoundFileWith(std::string stream, const std::u16string& name = u"Workbook") {
  using namespace compound_builder;
  constexpr size_t kSector = 512, kMaxSectors = 126;
  // Shorter streams would belong in the mini stream: this one is padded.
  if (stream.size() < 4096) stream.resize(4096, '\0');
  const uint32_t size = static_cast<uint32_t>(stream.size());
  stream.resize((stream.size() + kSector - 1) / kSector * kSector, '\0');
  const size_t sectors = stream.size() / kSector;
  if (sectors > kMaxSectors) return {};

  std::string header(kSector, '\0');
  const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (int i = 0; i < 8; ++i) header[i] = static_cast<char>(signature[i]);
  Put16(header, 0x18, 0x3E);
  Put16(header, 0x1A, 3);
  Put16(header, 0x1C, 0xFFFE);
  Put16(header, 0x1E, 9);
  Put16(header, 0x20, 6);
  Put32(header, 0x2C, 1);           // FAT sectors
  Put32(header, 0x30, 1);           // directory
  Put32(header, 0x38, 4096);        // mini stream cutoff
  Put32(header, 0x3C, 0xFFFFFFFE);  // no mini FAT
  Put32(header, 0x44, 0xFFFFFFFE);  // no DIFAT sectors
  Put32(header, 0x4C, 0);           // the FAT is sector 0
  for (size_t i = 1; i < 109; ++i) Put32(header, 0x4C + 4 * i, 0xFFFFFFFF);

  std::string fat(kSector, '\xFF');
  Put32(fat, 0, 0xFFFFFFFD);
  Put32(fat, 4, 0xFFFFFFFE);
  for (size_t i = 0; i < sectors; ++i)
    Put32(fat, 4 * (2 + i), i + 1 < sectors ? static_cast<uint32_t>(3 + i) : 0xFFFFFFFE);

  std::string dir(kSector, '\0');
  Entry(dir, 0, u"Root Entry", 5, 1, 0xFFFFFFFE, 0);
  Entry(dir, 128, name, 2, 0xFFFFFFFF, 2, size);
  for (size_t at = 256; at < kSector; at += 128) {
    Put32(dir, at + 0x44, 0xFFFFFFFF);
    Put32(dir, at + 0x48, 0xFFFFFFFF);
    Put32(dir, at + 0x4C, 0xFFFFFFFF);
  }
  return header + fat + dir + stream;
}

// A BIFF record: type, length, data.
inline std::string BiffRecord(uint32_t type, const std::string& data) {
  std::string r(4, '\0');
  compound_builder::Put16(r, 0, type);
  compound_builder::Put16(r, 2, static_cast<uint32_t>(data.size()));
  return r + data;
}
