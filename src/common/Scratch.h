#pragma once
// Working storage that a numeric routine holds for the length of one call.
//
// Memory fresh from the system costs a page fault the first time each page
// is touched, and for the large arrays of a sort or a smoother those faults
// can take longer than the arithmetic (a lowess of 100,000 points spent a
// third of its time in them). So blocks given back are kept, per thread, and
// handed out again to the next call; up to kScratchKeptBytes are kept per
// thread, the rest is freed.
//
// The elements are NOT initialised: a routine writes each one before it
// reads it. Only trivially copyable element types.
#include <cstddef>
#include <type_traits>
#include <utility>

constexpr size_t kScratchKeptBytes = size_t(256) << 20;

namespace ScratchPool {
// A block of at least `bytes` bytes (aligned for any scalar type); `size`
// receives its real size, to be handed back with it.
void* Take(size_t bytes, size_t& size);
void Give(void* block, size_t size);
// Bytes kept by the calling thread's pool, and freeing them (benchmarks
// start each case from an empty pool, so its peak memory counts them).
size_t KeptBytes();
void FreeKept();
}  // namespace ScratchPool

template <class T>
class TScratch {
  static_assert(std::is_trivially_copyable_v<T>, "scratch elements are left uninitialised");

public:
  TScratch() = default;
  explicit TScratch(size_t count) { Resize(count); }
  ~TScratch() { Release(); }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;
  TScratch(TScratch&& other) noexcept { Swap(other); }
  TScratch& operator=(TScratch&& other) noexcept {
    Swap(other);
    return *this;
  }

  // count uninitialised elements; the old ones are not kept.
  void Resize(size_t count) {
    if (count * sizeof(T) > Bytes) {
      Release();
      Block = ScratchPool::Take(count * sizeof(T), Bytes);
    }
    Count = count;
  }
  void Swap(TScratch& other) noexcept {
    std::swap(Block, other.Block);
    std::swap(Bytes, other.Bytes);
    std::swap(Count, other.Count);
  }

  T* data() const { return static_cast<T*>(Block); }
  size_t size() const { return Count; }
  T& operator[](size_t i) const { return data()[i]; }
  T* begin() const { return data(); }
  T* end() const { return data() + Count; }

private:
  void Release() {
    if (Block) ScratchPool::Give(Block, Bytes);
    Block = nullptr;
    Bytes = Count = 0;
  }

  void* Block = nullptr;
  size_t Bytes = 0;
  size_t Count = 0;
};
