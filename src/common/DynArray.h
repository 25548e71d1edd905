#pragma once
// The dynamic array of the analyses: a reference to a shared buffer.
//
// Copying or passing a TDynArray shares the buffer (no copy on write), so a
// routine that reorders the array it was given reorders the caller's.
// SetLength keeps the elements, fills new ones with T() (0, 0.0, false,
// empty string) and, like the arrays the program's data files were designed
// around, gives the array a buffer of its own first when the buffer is
// shared. Copy() makes an independent copy. An empty array has no buffer.
//
// Indexing is from 0; operator[] asserts 0 <= i < Length() in debug builds.
// Arrays that treat element 0 as a spare slot use At1 in their own units.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

template <class T>
class TDynArray {
public:
  TDynArray() = default;
  explicit TDynArray(int length) { SetLength(length); }
  TDynArray(std::initializer_list<T> values) {
    SetLength(static_cast<int>(values.size()));
    std::copy(values.begin(), values.end(), Buf->Data.get());
  }
  static TDynArray FromVector(const std::vector<T>& values) {
    TDynArray a(static_cast<int>(values.size()));
    std::copy(values.begin(), values.end(), a.begin());
    return a;
  }

  int Length() const { return Buf ? Buf->Length : 0; }
  bool Empty() const { return Length() == 0; }

  void SetLength(int length) {
    if (length <= 0) {
      Buf.reset();
      return;
    }
    if (Buf && Buf.use_count() == 1 && length <= Buf->Capacity) {
      for (int i = Buf->Length; i < length; ++i) Buf->Data[i] = T();
      for (int i = length; i < Buf->Length; ++i) Buf->Data[i] = T();
      Buf->Length = length;
      return;
    }
    auto fresh = std::make_shared<Buffer>();
    const int capacity = (Buf && Buf.use_count() == 1) ? std::max(length, Buf->Length * 3 / 2) : length;
    fresh->Data.reset(new T[capacity]());
    fresh->Capacity = capacity;
    fresh->Length = length;
    if (Buf) std::copy(Buf->Data.get(), Buf->Data.get() + std::min(length, Buf->Length), fresh->Data.get());
    Buf = std::move(fresh);
  }

  T& operator[](int i) const {
    assert(i >= 0 && i < Length());
    return Buf->Data[i];
  }
  // Element i of an array whose element 0 is a spare slot: 1 <= i < Length().
  T& At1(int i) const {
    assert(i >= 1 && i < Length());
    return Buf->Data[i];
  }

  T* begin() const { return Buf ? Buf->Data.get() : nullptr; }
  T* end() const { return Buf ? Buf->Data.get() + Buf->Length : nullptr; }
  T* data() const { return begin(); }

  TDynArray Copy() const {
    TDynArray a(Length());
    std::copy(begin(), end(), a.begin());
    return a;
  }
  TDynArray Copy(int index, int count) const {
    index = std::clamp(index, 0, Length());
    count = std::clamp(count, 0, Length() - index);
    TDynArray a(count);
    std::copy(begin() + index, begin() + index + count, a.begin());
    return a;
  }
  std::vector<T> ToVector() const { return std::vector<T>(begin(), end()); }

  // Same buffer (both empty counts as the same).
  bool SameAs(const TDynArray& other) const { return Buf == other.Buf; }
  void Clear() { Buf.reset(); }

private:
  struct Buffer {
    std::unique_ptr<T[]> Data;
    int Length = 0;
    int Capacity = 0;
  };
  std::shared_ptr<Buffer> Buf;
};
