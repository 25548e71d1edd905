#pragma once
// A vector indexed from 1, as the least-squares and L1 kernels count: it
// holds one element more than its data and element 0 carries nothing.
#include <cassert>
#include <vector>

template <class T>
class TOneBasedArray {
public:
  TOneBasedArray() = default;
  explicit TOneBasedArray(int n) { Resize(n); }
  // n elements 1..n, all T() (element 0 too).
  void Resize(int n) { Items.assign(n + 1, T()); }
  int Size() const { return static_cast<int>(Items.size()) - 1; }
  T& operator[](int i) {
    assert(i >= 1 && i < static_cast<int>(Items.size()));
    return Items[i];
  }
  const T& operator[](int i) const {
    assert(i >= 1 && i < static_cast<int>(Items.size()));
    return Items[i];
  }

private:
  std::vector<T> Items;
};
