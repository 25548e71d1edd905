/*
 * Estimates how much memory the process may still take and tells whether a request fits. The
 * figure is the smaller of the system's available memory and the room left under the process's own
 * limits, unless an override is set, which then replaces it entirely. The rest sizes matrices and
 * writes byte counts as text.
 */
#include "MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

namespace {
// Guards Override, which is both read and replaced under it.
std::mutex OverrideLock;
std::optional<uint64_t> Override;

// A field of /proc/meminfo in bytes, 0 when absent.
uint64_t MemInfo(const char* field) {
  std::ifstream in("/proc/meminfo");
  std::string line;
  // The colon makes the whole field name match, not just the start of a longer one.
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.compare(0, key.size(), key) == 0) {
      std::istringstream fields(line.substr(key.size()));
      uint64_t kb = 0;
      fields >> kb;
      return kb * 1024;
    }
  return 0;
}

// The process's resident and virtual size, for the room its limits leave.
void ProcessSizes(uint64_t& virtualBytes, uint64_t& dataBytes) {
  virtualBytes = dataBytes = 0;
  std::ifstream in("/proc/self/statm");
  // The values are page counts in a fixed order; those between size and data are read only to
  // reach data.
  uint64_t size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
  if (!(in >> size >> resident >> shared >> text >> lib >> data)) return;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  virtualBytes = size * page;
  dataBytes = data * page;
}

uint64_t RoomUnder(int resource, uint64_t used) {
  rlimit limit{};
  // No limit gives the largest value, so the minimum taken by the caller ignores it.
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<uint64_t>::max();
  const uint64_t cap = static_cast<uint64_t>(limit.rlim_cur);
  // The subtraction is unsigned and would wrap to a huge value if usage were above the limit.
  return cap > used ? cap - used : 0;
}
}  // namespace

uint64_t AvailableMemoryBytes() {
  {
    std::lock_guard<std::mutex> guard(OverrideLock);
    if (Override) return *Override;
  }
  uint64_t free = MemInfo("MemAvailable");
  // Without the MemAvailable field, the count of free physical pages is used.
  if (free == 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) free = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
  }
  uint64_t virtualBytes = 0, dataBytes = 0;
  ProcessSizes(virtualBytes, dataBytes);
  const uint64_t limited = std::min(RoomUnder(RLIMIT_AS, virtualBytes), RoomUnder(RLIMIT_DATA, dataBytes));
  // With neither a free figure nor a limit nothing is known, and the result is 0.
  if (free == 0) return limited == std::numeric_limits<uint64_t>::max() ? 0 : limited;
  return std::min(free, limited);
}

// Returns the former setting so that a caller can put it back; an empty value ends the override.
std::optional<uint64_t> SetAvailableMemoryOverride(std::optional<uint64_t> bytes) {
  std::lock_guard<std::mutex> guard(OverrideLock);
  std::optional<uint64_t> old = Override;
  Override = bytes;
  return old;
}

bool MemoryAllows(uint64_t bytes) {
  const uint64_t available = AvailableMemoryBytes();
  return available == 0 || bytes <= available;
}

std::string MemorySizeText(uint64_t bytes) {
  static const char* const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  // Steps are of 1000, not 1024: 1500000 becomes "1.5 MB" and 250000 "250 kB". The bound keeps
  // unit inside the table.
  while (value >= 1000 && unit < 6) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  if (unit == 0) std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  else if (value >= 100) std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
  else std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

uint64_t MatrixBytes(uint64_t rows, uint64_t columns) {
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  // Tested by division, since the product itself could wrap to a small size; too large a matrix
  // gives the maximum. The rows test avoids dividing by 0.
  if (rows != 0 && columns > max / rows / sizeof(double)) return max;
  return rows * columns * sizeof(double);
}
