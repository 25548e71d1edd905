#pragma once
// Per-row and per-column lists of the grid that hold entries only up to
// their last used index: shared by the cell texts and the property records.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// Swaps two entries; a list that ends before both is left alone, one that
// holds the lower only grows to the higher.
template <class V>
void ExchangeInSparse(V& v, int a, int b) {
  const size_t need = static_cast<size_t>(std::max(a, b)) + 1;
  if (v.size() <= static_cast<size_t>(std::min(a, b))) return;
  if (v.size() < need) v.resize(need);
  std::swap(v[a], v[b]);
}

// Keeps the entries whose row is not flagged, in order; drop sees each
// removed entry first.
template <class V, class Drop>
void CompactRows(V& v, const std::vector<char>& remove, Drop drop) {
  size_t w = 0;
  for (size_t r = 0; r < v.size(); ++r) {
    if (r < remove.size() && remove[r]) {
      drop(v[r]);
      continue;
    }
    if (w != r) v[w] = std::move(v[r]);
    ++w;
  }
  v.resize(w);
}

template <class V>
void CompactRows(V& v, const std::vector<char>& remove) {
  CompactRows(v, remove, [](auto&) {});
}
