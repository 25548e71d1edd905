#pragma once
// What a computation whose arrays grow with the square of the data may
// take: it asks before it allocates, and is refused with a message saying
// how much it needs when that passes the memory free for the program (the
// system's available memory, and no more than the process's address-space
// and data limits leave).
#include <cstdint>
#include <optional>
#include <string>

// Bytes the program may still take; 0 when nothing can be learned (no
// limit is then applied).
uint64_t AvailableMemoryBytes();
// Replaces what AvailableMemoryBytes() reports (tests); nullopt restores
// the system's figure. Returns the previous override.
std::optional<uint64_t> SetAvailableMemoryOverride(std::optional<uint64_t> bytes);

// Whether bytes fit in what AvailableMemoryBytes() reports.
bool MemoryAllows(uint64_t bytes);
// "28.8 GB", "512 MB": decimal units with one decimal at most.
std::string MemorySizeText(uint64_t bytes);
// Bytes of an n x m matrix of doubles, saturating.
uint64_t MatrixBytes(uint64_t rows, uint64_t columns);
