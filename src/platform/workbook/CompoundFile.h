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

// A compound file (version 3, 512-byte sectors) whose root storage holds
// one stream, `stream` under `name` (at most 31 characters). A stream
// shorter than the mini stream cutoff (4,096 bytes) is padded with zeros
// to it, so that it lives in ordinary sectors, as every reader takes it;
// a long one gets as many allocation table sectors as it needs, listed
// past the header's 109 in DIFAT sectors. Empty for a stream of 2 GB or
// more, which the directory cannot size.
std::string CompoundFileOf(std::u16string_view name, std::string_view stream);

class TCompoundFile {
public:
  // The bytes must outlive the object.
  explicit TCompoundFile(std::string_view data) : Data(data) {}

  // Loops: a chain of sectors comes back to one it has passed.
  enum class TResult { Ok, NotFound, Truncated, Damaged, Loops };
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
