#pragma once
// The vectors and matrices of the additive-model engine. Its algorithms are
// written with indices from 1, so every vector is allocated one longer and
// element 0 is a spare slot; a matrix keeps row 0 spare and column 0 for
// the routines that use it (the model matrix holds the response there).
// The accessors assert their ranges in debug builds.
#include <cassert>
#include <cstddef>
#include <vector>

// v[1..n]; element 0 is spare.
template <class T>
class TVec1 {
public:
  TVec1() = default;
  explicit TVec1(int n) { Resize(n); }
  void Resize(int n, T value = T()) { V.assign(static_cast<std::size_t>(n) + 1, value); }
  int High() const { return static_cast<int>(V.size()) - 1; }
  T& operator[](int i) {
    assert(i >= 1 && i <= High());
    return V[i];
  }
  const T& operator[](int i) const {
    assert(i >= 1 && i <= High());
    return V[i];
  }
  // Element 0 of the storage, so that Data()[i] is element i (for kernels
  // that work on a part of the vector).
  T* Data() { return V.data(); }
  const T* Data() const { return V.data(); }

private:
  std::vector<T> V;
};

// m(i, j) for rows 1..Rows and columns 0..Cols, stored column by column so
// that a column is one contiguous vector: Col(j)[i] is m(i, j).
template <class T>
class TMat1 {
public:
  void Resize(int rows, int cols, T value = T()) {
    R = rows;
    C = cols;
    V.assign(static_cast<std::size_t>(rows + 1) * (cols + 1), value);
  }
  int Rows() const { return R; }
  int Cols() const { return C; }
  T& operator()(int i, int j) {
    assert(i >= 1 && i <= R && j >= 0 && j <= C);
    return V[static_cast<std::size_t>(j) * (R + 1) + i];
  }
  const T& operator()(int i, int j) const {
    assert(i >= 1 && i <= R && j >= 0 && j <= C);
    return V[static_cast<std::size_t>(j) * (R + 1) + i];
  }
  T* Col(int j) {
    assert(j >= 0 && j <= C);
    return V.data() + static_cast<std::size_t>(j) * (R + 1);
  }
  const T* Col(int j) const {
    assert(j >= 0 && j <= C);
    return V.data() + static_cast<std::size_t>(j) * (R + 1);
  }

private:
  int R = 0, C = 0;
  std::vector<T> V;
};
