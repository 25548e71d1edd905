/*
 * Keeps a list of returned blocks per thread, so it needs no locking. Take removes the smallest
 * kept block that is large enough, or allocates whole pages; Give keeps a block unless that would
 * pass kScratchKeptBytes. Kept must equal the summed sizes in Free, so the size Take reports has
 * to come back unchanged with its block.
 */
#include "Scratch.h"

#include <new>
#include <vector>

namespace {
// Whole pages, so that a block handed back serves any later request of the
// same number of pages.
constexpr size_t kGranule = 4096;

struct TFreeBlock {
  void* Block;
  size_t Size;
};

struct TPool {
  std::vector<TFreeBlock> Free;
  size_t Kept = 0;
  void FreeAll() {
    for (const TFreeBlock& f : Free) ::operator delete(f.Block);
    Free.clear();
    Kept = 0;
  }
  ~TPool() { FreeAll(); }
};

TPool& Pool() {
  thread_local TPool pool;
  return pool;
}
}  // namespace

void* ScratchPool::Take(size_t bytes, size_t& size) {
  TPool& pool = Pool();
  // The smallest kept block that holds the request.
  size_t best = pool.Free.size();
  for (size_t i = 0; i < pool.Free.size(); ++i)
    if (pool.Free[i].Size >= bytes && (best == pool.Free.size() || pool.Free[i].Size < pool.Free[best].Size))
      best = i;
  if (best < pool.Free.size()) {
    const TFreeBlock f = pool.Free[best];
    // The last entry fills the gap; order does not matter because Take scans the whole list.
    pool.Free[best] = pool.Free.back();
    pool.Free.pop_back();
    pool.Kept -= f.Size;
    size = f.Size;
    return f.Block;
  }
  // Rounds up to whole pages: 5000 bytes become 8192.
  size = (bytes + kGranule - 1) / kGranule * kGranule;
  if (size == 0) size = kGranule;
  return ::operator new(size);
}

void ScratchPool::Give(void* block, size_t size) {
  TPool& pool = Pool();
  if (pool.Kept + size > kScratchKeptBytes) {
    ::operator delete(block);
    return;
  }
  pool.Free.push_back({block, size});
  pool.Kept += size;
}

size_t ScratchPool::KeptBytes() { return Pool().Kept; }

void ScratchPool::FreeKept() { Pool().FreeAll(); }
