#pragma once
// A compound file (the container of .xls workbooks) read from its bytes:
// the streams of its root storage by name. Every sector number, chain and
// size read from the file is checked against the file; a chain that loops
// or leaves the file is refused, never followed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using TBytes = std::vector<unsigned char>;

bool IsCompoundFile(std::string_view bytes);

class TCompoundFile {
public:
  // The bytes must outlive the object.
  explicit TCompoundFile(std::string_view data) : Data(data) {}

  enum class TResult { Ok, NotFound, Truncated, Damaged };
  // The stream of the root storage named `name` (compared without case).
  TResult Stream(std::u16string_view name, TBytes& out);

private:
  const unsigned char* Sector(uint32_t n) const;
  TResult ReadFat();
  TResult Missing(uint32_t sector) const;
  TResult Chain(uint32_t start, const std::vector<uint32_t>& fat, TBytes& out, uint64_t size, size_t unit,
                const TBytes* mini) const;

  std::string_view Data;
  size_t SectorSize = 512;
  std::vector<uint32_t> Fat;
  uint64_t Coverage = 0;  // the sectors that the allocation table covers
};
