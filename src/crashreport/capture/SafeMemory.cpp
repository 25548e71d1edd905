#include "capture/SafeMemory.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace crashreport {
namespace {

constexpr uintptr_t PageSize = 4096;
// Enough for the mappings of a large process; beyond it the cache simply
// answers "unknown" and the system call decides.
constexpr int MaxRegions = 4096;

struct TRegion {
  uintptr_t Start, End;
  bool Readable;
};

TRegion Regions[MaxRegions];
int RegionCount = 0;
bool CacheValid = false;
std::atomic_flag CacheBusy = ATOMIC_FLAG_INIT;

uintptr_t ParseHex(const char*& p) {
  uintptr_t v = 0;
  for (;; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9')
      v = v * 16 + uintptr_t(c - '0');
    else if (c >= 'a' && c <= 'f')
      v = v * 16 + uintptr_t(c - 'a' + 10);
    else
      return v;
  }
}

// Reads /proc/self/maps line by line through a fixed buffer.
void LoadRegions() {
  RegionCount = 0;
  CacheValid = false;
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[8192];
  size_t used = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer + used, sizeof buffer - used);
    if (n <= 0) break;
    used += size_t(n);
    size_t lineStart = 0;
    for (size_t i = 0; i < used; ++i) {
      if (buffer[i] != '\n') continue;
      buffer[i] = 0;
      const char* p = buffer + lineStart;
      const uintptr_t start = ParseHex(p);
      if (*p == '-' && RegionCount < MaxRegions) {
        ++p;
        const uintptr_t end = ParseHex(p);
        const bool readable = p[0] == ' ' && p[1] == 'r';
        Regions[RegionCount++] = {start, end, readable};
      }
      lineStart = i + 1;
    }
    std::memmove(buffer, buffer + lineStart, used - lineStart);
    used -= lineStart;
    if (used == sizeof buffer) used = 0;  // an absurd line: drop it
  }
  ::close(fd);
  CacheValid = RegionCount > 0 && RegionCount < MaxRegions;
}

enum class TCacheAnswer { Unknown, Unmapped, Mapped };

TCacheAnswer LookUp(uintptr_t address) {
  if (!CacheValid) return TCacheAnswer::Unknown;
  int lo = 0, hi = RegionCount - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (address < Regions[mid].Start)
      hi = mid - 1;
    else if (address >= Regions[mid].End)
      lo = mid + 1;
    else
      return Regions[mid].Readable ? TCacheAnswer::Mapped : TCacheAnswer::Unmapped;
  }
  return TCacheAnswer::Unmapped;
}

// The cache's view of an address. A mapping made after the cache was read
// is unknown to it, so "unmapped" is only a hint that the caller confirms.
TCacheAnswer CachedAnswer(uintptr_t address, bool reload) {
  if (CacheBusy.test_and_set(std::memory_order_acquire)) return TCacheAnswer::Unknown;
  if (reload || !CacheValid) LoadRegions();
  const TCacheAnswer answer = LookUp(address);
  CacheBusy.clear(std::memory_order_release);
  return answer;
}

size_t ReadChunk(uintptr_t address, void* target, size_t length) {
  iovec local{target, length};
  iovec remote{reinterpret_cast<void*>(address), length};
  const ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
  return n > 0 ? size_t(n) : 0;
}

// Reads page by page, so a partial answer stops at the first bad page.
size_t ReadPages(uintptr_t address, void* target, size_t length) {
  size_t done = 0;
  while (done < length) {
    const uintptr_t at = address + done;
    if (at < address) break;  // wrapped around the address space
    const size_t inPage = size_t(PageSize - at % PageSize);
    const size_t chunk = inPage < length - done ? inPage : length - done;
    const size_t got = ReadChunk(at, static_cast<char*>(target) + done, chunk);
    // The cache follows what the kernel answers: a page it took for
    // unmapped but that reads is a new mapping.
    if (got > 0 && CachedAnswer(at, false) == TCacheAnswer::Unmapped) CachedAnswer(at, true);
    done += got;
    if (got < chunk) break;
  }
  return done;
}

}  // namespace

size_t SafeRead(const void* address, void* target, size_t length) {
  if (!address || length == 0) return 0;
  return ReadPages(reinterpret_cast<uintptr_t>(address), target, length);
}

size_t ReadableBytes(const void* address, size_t length) {
  if (!address) return 0;
  char scratch[PageSize];
  const auto start = reinterpret_cast<uintptr_t>(address);
  size_t done = 0;
  while (done < length) {
    const size_t chunk = length - done < sizeof scratch ? length - done : sizeof scratch;
    const size_t got = ReadPages(start + done, scratch, chunk);
    done += got;
    if (got < chunk) break;
  }
  return done;
}

bool SafeReadWord(const void* address, uintptr_t& word) {
  return SafeRead(address, &word, sizeof word) == sizeof word;
}

const void* FollowJumpThunk(const void* address) {
  unsigned char code[8];
  if (SafeRead(address, code, sizeof code) != sizeof code) return address;
  if (code[0] != 0xFF || code[1] != 0x25) return address;
  int32_t displacement;
  std::memcpy(&displacement, code + 2, 4);
  // jmp [rip + disp32]: the cell lies behind the six-byte instruction.
  const auto cell = reinterpret_cast<const char*>(address) + 6 + displacement;
  uintptr_t target;
  if (!SafeReadWord(cell, target)) return address;
  return reinterpret_cast<const void*>(target);
}

void ForgetMemoryMap() {
  if (CacheBusy.test_and_set(std::memory_order_acquire)) return;
  CacheValid = false;
  CacheBusy.clear(std::memory_order_release);
}

}  // namespace crashreport
