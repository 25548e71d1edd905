#include "Sorting.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "NumberFormat.h"
#include "Exceptions.h"
#include "Scratch.h"
#include "StringList.h"

namespace {

// Every numeric sort gives the order of this procedure, a Shell sort with
// the halving gaps n/2, n/4, ..., 1:
//   for each gap: for i = 0 .. n - gap - 1: j = i; while j >= 0 and
//   a[j + gap] < a[j]: exchange them, j -= gap.
// Results with ties depend on where it puts equal keys, but run literally
// it is quadratic on some inputs (n a power of two, or two levels
// alternating), so it is computed here in ways that give the very same
// permutation in O(n log n):
// - With no two keys equal, every sort gives the one ascending order.
// - Otherwise each pass is an insertion sort of every chain of positions
//   c, c + gap, c + 2 gap, ..., and insertion with a strict comparison is
//   stable: a pass is a stable sort of each chain.
// - When the previous gap was twice this one, chain c is chains c and
//   c + gap of the previous pass interleaved (its even and its odd places),
//   each sorted already, so the pass is a merge of the two, equal keys
//   taken in place order.
// - Any other pass rearranges the keys into its chains (a transposition
//   through the place order) and sorts each chain, by counting where it
//   can.
// The working array holds the chains of the current gap one after another
// (chain-major), so a merge reads and writes whole runs; runs of passes on
// chains that fit in the cache are done chain by chain (ShellSortRanks).
// While the keys are in place order instead, a pass that moves few keys
// sorts only the windows of its chains that are out of order (PlacePass):
// late passes, and all passes on keys already nearly in order.
// Keys of two values take a way of their own, linear in n
// (TTwoLevelShellOrder). Keys with NaN have no order the stable sorts
// could follow and are sorted literally.

// Passes of the procedure for n keys: 1.442695022 rather than the exact
// 1/ln 2; the small term keeps exact powers of two from losing their last
// pass. Just below a power of two (2^18 - 1, ...) it gives one pass more
// than there are gaps; that pass has gap 0 and compares nothing.
int ShellPasses(int n) { return static_cast<int>(std::log(static_cast<double>(n)) * 1.442695022 + 0.00001); }

// A key in the working array: its rank among the distinct keys in the high
// half, its input position in the low half.
uint64_t RankOf(uint64_t key) { return key >> 32; }
int32_t PositionOf(uint64_t key) { return static_cast<int32_t>(key & 0xffffffffu); }

// The chains of one gap laid out one after another: chain c holds Short or
// Short + 1 keys (the first Long chains one more).
struct TChainLayout {
  int64_t Gap, Short, Long;
  TChainLayout(int64_t n, int64_t gap) : Gap(gap), Short(n / gap), Long(n % gap) {}
  int64_t Offset(int64_t c) const { return c * Short + std::min(c, Long); }
  int64_t Length(int64_t c) const { return Short + (c < Long ? 1 : 0); }
};

// Chain a (the even places of the new chain) and chain b (its odd places),
// each sorted, merge into one chain: equal keys go in place order, a's i-th
// (place 2i) before b's j-th (place 2j + 1) exactly when i <= j.
//
// Key by key, from both ends at once (two independent chains of
// comparisons): the front takes the first half, the back the rest.
void MergeKeys(const uint64_t* a, int64_t na, const uint64_t* b, int64_t nb, uint64_t* out) {
  const int64_t total = na + nb, half = total / 2;
  int64_t i = 0, j = 0, k = 0;
  int64_t ib = na - 1, jb = nb - 1, kb = total - 1;
  // a[i] goes before b[j] / a[ib] goes after b[jb].
  const auto front = [&] { return (RankOf(a[i]) << 1) + (i > j ? 1 : 0) <= (RankOf(b[j]) << 1); };
  const auto back = [&] { return (RankOf(a[ib]) << 1) + (ib > jb ? 1 : 0) > (RankOf(b[jb]) << 1); };
  while (k < half && i < na && j < nb && ib >= 0 && jb >= 0) {
    const bool first = front();
    out[k++] = first ? a[i] : b[j];
    i += first;
    j += !first;
    const bool last = back();
    out[kb--] = last ? a[ib] : b[jb];
    ib -= last;
    jb -= !last;
  }
  while (k < half) {
    const bool first = j >= nb || (i < na && front());
    out[k++] = first ? a[i++] : b[j++];
  }
  while (kb >= half) {
    const bool last = jb < 0 || (ib >= 0 && back());
    out[kb--] = last ? a[ib--] : b[jb--];
  }
}

// The end of the run of keys of rank r that starts at a[i], by galloping.
int64_t RunEnd(const uint64_t* a, int64_t i, int64_t n, uint64_t r) {
  int64_t low = i, step = 1;
  while (low + step < n && RankOf(a[low + step]) == r) {
    low += step;
    step *= 2;
  }
  int64_t high = std::min(low + step, n);
  while (high - low > 1) {
    const int64_t middle = low + (high - low) / 2;
    (RankOf(a[middle]) == r ? low : high) = middle;
  }
  return high;
}

// out[2t] = first[t], out[2t + 1] = second[t] for t < pairs; returns the
// end of what was written.
uint64_t* Interleave(const uint64_t* first, const uint64_t* second, int64_t pairs, uint64_t* out) {
  int64_t t = 0;
#if defined(__SSE2__)
  for (; t + 2 <= pairs; t += 2) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + t));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + t));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * t), _mm_unpacklo_epi64(x, y));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * t + 2), _mm_unpackhi_epi64(x, y));
  }
#endif
  for (; t < pairs; ++t) {
    out[2 * t] = first[t];
    out[2 * t + 1] = second[t];
  }
  return out + 2 * pairs;
}

// The equal keys a[i..endA) and b[j..endB) merged: a's i-th goes before
// b's j-th exactly when i <= j.
uint64_t* MergeEqualRuns(const uint64_t* a, int64_t i, int64_t endA, const uint64_t* b, int64_t j, int64_t endB,
                         uint64_t* out) {
  if (i <= j) {
    // a up to place 2j, then b[j], a[j + 1], b[j + 1], ...
    const int64_t end = std::min(j + 1, endA);
    out = std::copy(a + i, a + end, out);
    i = end;
    const int64_t pairs = std::min(endB - j, endA - i);
    out = Interleave(b + j, a + i, pairs, out);
    i += pairs;
    j += pairs;
  } else {
    // b up to place 2i - 1, then a[i], b[i], a[i + 1], ...
    const int64_t end = std::min(i, endB);
    out = std::copy(b + j, b + end, out);
    j = end;
    const int64_t pairs = std::min(endA - i, endB - j);
    out = Interleave(a + i, b + j, pairs, out);
    i += pairs;
    j += pairs;
  }
  out = std::copy(a + i, a + endA, out);
  return std::copy(b + j, b + endB, out);
}

// The same merge run by run, for chains of few distinct keys: a run of
// equal keys found in one chain only is copied whole, and equal keys in
// both alternate from where their places meet.
void MergeRuns(const uint64_t* a, int64_t na, const uint64_t* b, int64_t nb, uint64_t* out) {
  int64_t i = 0, j = 0;
  while (i < na && j < nb) {
    const uint64_t ra = RankOf(a[i]), rb = RankOf(b[j]);
    if (ra < rb) {
      const int64_t end = RunEnd(a, i, na, ra);
      out = std::copy(a + i, a + end, out);
      i = end;
    } else if (rb < ra) {
      const int64_t end = RunEnd(b, j, nb, rb);
      out = std::copy(b + j, b + end, out);
      j = end;
    } else {
      const int64_t endA = RunEnd(a, i, na, ra), endB = RunEnd(b, j, nb, rb);
      out = MergeEqualRuns(a, i, endA, b, j, endB, out);
      i = endA;
      j = endB;
    }
  }
  out = std::copy(a + i, a + na, out);
  std::copy(b + j, b + nb, out);
}

// The merge when every key has one of two ranks: the lower keys of both
// chains (lowA and lowB of them) from their first places, then the higher
// ones.
void MergeTwoRuns(const uint64_t* a, int64_t na, int64_t lowA, const uint64_t* b, int64_t nb, int64_t lowB,
                  uint64_t* out) {
  out = MergeEqualRuns(a, 0, lowA, b, 0, lowB, out);
  MergeEqualRuns(a, lowA, na, b, lowB, nb, out);
}

// Two chains of m keys each: the merged order depends only on how many low
// keys each has, so it is looked up (the merges of short chains are most of
// the calls).
template <int m>
void MergeTwoRanksOfLength(const uint64_t* a, const uint64_t* b, uint64_t low, uint64_t* out) {
  struct TOrders {
    uint8_t Of[(m + 1) * (m + 1)][2 * m];
    TOrders() {
      uint64_t first[m], second[m], merged[2 * m];
      for (int lowA = 0; lowA <= m; ++lowA)
        for (int lowB = 0; lowB <= m; ++lowB) {
          for (int k = 0; k < m; ++k) {
            first[k] = uint64_t(k >= lowA) << 32 | static_cast<uint32_t>(k);
            second[k] = uint64_t(k >= lowB) << 32 | static_cast<uint32_t>(m + k);
          }
          MergeTwoRuns(first, m, lowA, second, m, lowB, merged);
          for (int k = 0; k < 2 * m; ++k) Of[lowA * (m + 1) + lowB][k] = static_cast<uint8_t>(PositionOf(merged[k]));
        }
    }
  };
  static const TOrders orders;
  uint64_t keys[2 * m];
  int lowA = m, lowB = m;
  for (int k = 0; k < m; ++k) {
    keys[k] = a[k];
    keys[m + k] = b[k];
    lowA -= RankOf(a[k]) != low;
    lowB -= RankOf(b[k]) != low;
  }
  const uint8_t* const order = orders.Of[lowA * (m + 1) + lowB];
  for (int k = 0; k < 2 * m; ++k) out[k] = keys[order[k]];
}

// How many of the m keys at a (m > 0; keys of rank `low` first, then the
// others) have rank `low`: a binary search whose steps are selections, not
// branches (either way is as likely, so a branch would miss half the time).
int64_t CountLow(const uint64_t* a, int64_t m, uint64_t low) {
  const uint64_t* base = a;
  while (m > 1) {
    const int64_t half = m / 2;
    base = RankOf(base[half]) == low ? base + half : base;
    m -= half;
  }
  return (base - a) + (RankOf(*base) == low ? 1 : 0);
}

void MergeTwoRanks(const uint64_t* a, int64_t na, const uint64_t* b, int64_t nb, uint64_t* out) {
  const uint64_t low = std::min(RankOf(a[0]), RankOf(b[0]));
  if (na == 8 && nb == 8) return MergeTwoRanksOfLength<8>(a, b, low, out);
  if (na == 16 && nb == 16) return MergeTwoRanksOfLength<16>(a, b, low, out);
  MergeTwoRuns(a, na, CountLow(a, na, low), b, nb, CountLow(b, nb, low), out);
}

// `twoRanks`: every key has one of two ranks.
void MergeChains(const uint64_t* a, int64_t na, const uint64_t* b, int64_t nb, uint64_t* out, bool twoRanks) {
  const uint64_t firstA = RankOf(a[0]), lastA = RankOf(a[na - 1]), firstB = RankOf(b[0]), lastB = RankOf(b[nb - 1]);
  if (lastA < firstB || lastB < firstA) {
    // One chain wholly below the other.
    if (lastB < firstA) {
      std::swap(a, b);
      std::swap(na, nb);
    }
    std::copy(b, b + nb, std::copy(a, a + na, out));
    return;
  }
  if (firstA == lastA && firstB == lastB) {
    // All keys equal: the places interleave as they were.
    MergeEqualRuns(a, 0, na, b, 0, nb, out);
    return;
  }
  if (twoRanks) {
    MergeTwoRanks(a, na, b, nb, out);
    return;
  }
  if (na + nb <= 32) {
    int64_t i = 0, j = 0;
    while (i < na && j < nb) {
      const bool first = (RankOf(a[i]) << 1) + (i > j ? 1 : 0) <= (RankOf(b[j]) << 1);
      *out++ = first ? a[i] : b[j];
      i += first;
      j += !first;
    }
    while (i < na) *out++ = a[i++];
    while (j < nb) *out++ = b[j++];
    return;
  }
  // Distinct ranks in the two chains, at most.
  const uint64_t span = lastA - firstA + lastB - firstB + 2;
  if (span * 16 <= static_cast<uint64_t>(na + nb))
    MergeRuns(a, na, b, nb, out);
  else
    MergeKeys(a, na, b, nb, out);
}

// Keys from[0..length) into `into` by one digit of their rank above
// `lowest`, stably.
void CountDigit(const uint64_t* from, int64_t length, uint64_t* into, uint64_t lowest, int shift, int digitBits,
                TScratch<uint32_t>& next) {
  const uint64_t mask = (uint64_t(1) << digitBits) - 1;
  next.Resize(size_t(1) << digitBits);
  std::fill(next.begin(), next.end(), 0u);
  for (int64_t k = 0; k < length; ++k) ++next[((RankOf(from[k]) - lowest) >> shift) & mask];
  uint32_t start = 0;
  for (uint32_t& slot : next) start += std::exchange(slot, start);
  for (int64_t k = 0; k < length; ++k) into[next[((RankOf(from[k]) - lowest) >> shift) & mask]++] = from[k];
}

// chain[0..length), in place order, sorted stably into `into`: a chain
// already in order is copied, short chains are sorted by insertion, others
// by counting on one or two digits of the rank above the chain's lowest
// (least significant first) while a digit needs no more counters than about
// twice the keys, else by a merge sort. The chain's own storage is used as
// working space.
void SortChain(uint64_t* chain, int64_t length, uint64_t* into, TScratch<uint32_t>& next) {
  uint64_t lowest = UINT64_MAX, highest = 0, previous = 0, sum = 0;
  bool ordered = true;
  for (int64_t k = 0; k < length; ++k) {
    const uint64_t rank = RankOf(chain[k]);
    lowest = std::min(lowest, rank);
    highest = std::max(highest, rank);
    ordered = ordered && rank >= previous;
    previous = rank;
    sum += rank;
  }
  if (!ordered && highest == lowest + 1) {
    // Two ranks: the lower keys to the front, the higher after them.
    uint64_t *low = into, *high = into + length - (sum - lowest * static_cast<uint64_t>(length));
    for (int64_t k = 0; k < length; ++k) {
      const bool isHigh = RankOf(chain[k]) != lowest;
      *(isHigh ? high : low) = chain[k];
      high += isHigh;
      low += !isHigh;
    }
    return;
  }
  const int bits = std::bit_width(highest - lowest);
  const int lengthBits = std::bit_width(static_cast<uint64_t>(length)) + 1;
  if (ordered) {
  } else if (length <= 16) {
    for (int64_t k = 1; k < length; ++k) {
      const uint64_t key = chain[k];
      int64_t m = k;
      for (; m > 0 && RankOf(key) < RankOf(chain[m - 1]); --m) chain[m] = chain[m - 1];
      chain[m] = key;
    }
  } else if (bits <= lengthBits) {
    CountDigit(chain, length, into, lowest, 0, bits, next);
    return;
  } else if ((bits + 1) / 2 <= lengthBits) {
    CountDigit(chain, length, into, lowest, 0, (bits + 1) / 2, next);
    CountDigit(into, length, chain, lowest, (bits + 1) / 2, bits - (bits + 1) / 2, next);
  } else {
    std::stable_sort(chain, chain + length, [](uint64_t x, uint64_t y) { return RankOf(x) < RankOf(y); });
  }
  std::copy(chain, chain + length, into);
}

// Between a layout and place order: the layout is a matrix of Gap columns
// (the chains) whose rows, read one after another, are the place order, so
// this is a transposition, done in tiles that stay in the cache.
void Transpose(uint64_t* chains, uint64_t* places, const TChainLayout& layout, bool toPlaces) {
  constexpr int64_t kTile = 32;
  const int64_t width = layout.Gap, rows = layout.Short;
  for (int64_t r0 = 0; r0 < rows; r0 += kTile) {
    const int64_t rEnd = std::min(r0 + kTile, rows);
    for (int64_t c0 = 0; c0 < width; c0 += kTile) {
      const int64_t cEnd = std::min(c0 + kTile, width);
      for (int64_t c = c0; c < cEnd; ++c) {
        uint64_t* const chain = chains + layout.Offset(c);
        if (toPlaces)
          for (int64_t r = r0; r < rEnd; ++r) places[r * width + c] = chain[r];
        else
          for (int64_t r = r0; r < rEnd; ++r) chain[r] = places[r * width + c];
      }
    }
  }
  // The last row, of the first Long chains.
  for (int64_t c = 0; c < layout.Long; ++c) {
    uint64_t& key = chains[layout.Offset(c) + rows];
    if (toPlaces)
      places[rows * width + c] = key;
    else
      key = places[rows * width + c];
  }
}

// The passes of gaps 2^(levels - 1), ..., 2, 1 of the procedure on the m
// keys from[0], from[stride], ..., from[(m - 1) stride], into into[0..m).
void InsertionPasses(const uint64_t* from, int64_t stride, int64_t m, int levels, uint64_t* into) {
  for (int64_t k = 0; k < m; ++k) into[k] = from[k * stride];
  for (int level = levels - 1; level >= 0; --level) {
    const int64_t gap = int64_t(1) << level;
    for (int64_t k = gap; k < m; ++k) {
      const uint64_t key = into[k];
      int64_t place = k;
      for (; place >= gap && RankOf(key) < RankOf(into[place - gap]); place -= gap) into[place] = into[place - gap];
      into[place] = key;
    }
  }
}

// The same for 8 keys of ranks 0 and 1 and three passes (gaps 4, 2, 1):
// the order depends only on which keys are 1, so it is looked up.
constexpr int kTableLevels = 3;

void TwoRankPasses(const uint64_t* from, int64_t stride, uint64_t* into) {
  struct TOrders {
    uint8_t Of[256][8];
    TOrders() {
      for (int pattern = 0; pattern < 256; ++pattern) {
        uint64_t keys[8], sorted[8];
        for (int k = 0; k < 8; ++k) keys[k] = uint64_t((pattern >> k) & 1) << 32 | static_cast<uint32_t>(k);
        InsertionPasses(keys, 1, 8, kTableLevels, sorted);
        for (int k = 0; k < 8; ++k) Of[pattern][k] = static_cast<uint8_t>(PositionOf(sorted[k]));
      }
    }
  };
  static const TOrders orders;
  uint64_t keys[8];
  unsigned pattern = 0;
  for (int k = 0; k < 8; ++k) {
    keys[k] = from[k * stride];
    pattern |= static_cast<unsigned>(RankOf(keys[k])) << k;
  }
  const uint8_t* const order = orders.Of[pattern];
  for (int k = 0; k < 8; ++k) into[k] = keys[order[k]];
}

// The halving passes of one chain of `length` keys, held at `buffer` in the
// layout of gap 2^levels of its own places, down to gap 1; the sorted chain
// goes to `into`. `spare` holds length keys.
void MergeDown(uint64_t* buffer, uint64_t* spare, int64_t length, int levels, uint64_t* into, bool twoRanks) {
  if (levels == 0) {
    std::copy(buffer, buffer + length, into);
    return;
  }
  uint64_t *from = buffer, *to = spare;
  for (int level = levels; level >= 1; --level) {
    const TChainLayout before(length, int64_t(1) << level), after(length, int64_t(1) << (level - 1));
    uint64_t* const out = level == 1 ? into : to;
    for (int64_t c = 0; c < after.Gap; ++c)
      MergeChains(from + before.Offset(c), before.Length(c), from + before.Offset(c + after.Gap),
                  before.Length(c + after.Gap), out + after.Offset(c), twoRanks);
    std::swap(from, to);
  }
}

// Passes on the place order that move only what moves. A chain's stable
// sort leaves alone its sorted prefix of keys no greater than any key after
// them, and its sorted suffix of keys no smaller than any before them; only
// the window between is sorted. Late passes, and the passes on chains of
// one value each, move few keys or none, so while the keys are in place
// order a pass first finds the chains out of order (a descent, the next
// key of the chain smaller), by a scan of a compact copy of the ranks held
// in place order beside the keys, and sorts their windows only; when the
// windows would hold too many keys, nothing is changed and the pass is left
// to the layouts.
constexpr int64_t kRankChunk = 16384;
constexpr int64_t kDense = 16, kDenseFrom = 256;

// Whether next[i] < at[i] for some i < m.
template <class R>
bool HasDescent(const R* at, const R* next, int64_t m) {
  int64_t i = 0;
#if defined(__SSE2__)
  if constexpr (sizeof(R) <= 2) {
    // Unsigned: at - next saturates to 0 exactly where next >= at.
    __m128i any = _mm_setzero_si128();
    constexpr int64_t kLanes = 16 / sizeof(R);
    for (; i + kLanes <= m; i += kLanes) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + i));
      any = _mm_or_si128(any, sizeof(R) == 1 ? _mm_subs_epu8(a, b) : _mm_subs_epu16(a, b));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xffff) return true;
  } else {
    // Ranks stay below 2^31, so a signed comparison holds.
    __m128i any = _mm_setzero_si128();
    for (; i + 4 <= m; i += 4) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + i));
      any = _mm_or_si128(any, _mm_cmpgt_epi32(a, b));
    }
    if (_mm_movemask_epi8(any) != 0) return true;
  }
#endif
  bool any = false;
  for (; i < m; ++i) any |= next[i] < at[i];
  return any;
}

// Whether the pass of gap h finds descents dense in the first places, for
// keys in `layout`.
bool DenseAhead(const uint64_t* keys, const TChainLayout& layout, int64_t h) {
  const int64_t n = layout.Gap * layout.Short + layout.Long, look = std::min(n - h, kRankChunk);
  int64_t descents = 0;
  if (layout.Gap == 1) {
    for (int64_t p = 0; p < look; ++p) descents += RankOf(keys[p + h]) < RankOf(keys[p]);
  } else {
    // Places p and p + h walked by chain and index.
    const int64_t g = layout.Gap;
    int64_t c = 0, k = 0, c2 = h % g, k2 = h / g;
    for (int64_t p = 0; p < look; ++p) {
      descents += RankOf(keys[layout.Offset(c2) + k2]) < RankOf(keys[layout.Offset(c) + k]);
      if (++c == g) c = 0, ++k;
      if (++c2 == g) c2 = 0, ++k2;
    }
  }
  return descents > kDenseFrom && descents * kDense > look;
}

struct TPlaceWork {
  TScratch<int32_t> Places;
  TScratch<int64_t> Chains, First, Last;
  TScratch<uint64_t> Window, Sorted;
  TScratch<uint32_t> Next;
};

// rank[p] := the rank of keys[p] for p in [from, to).
template <class R>
void CopyRanks(const uint64_t* keys, R* rank, int64_t from, int64_t to) {
  int64_t p = from;
#if defined(__SSE2__)
  if constexpr (sizeof(R) == 1) {
    // Sixteen at a time: the high halves of the keys, narrowed to bytes
    // (ranks held in bytes are below 256, so nothing saturates).
    for (; p + 16 <= to; p += 16) {
      __m128i high[4];
      for (int t = 0; t < 4; ++t) {
        const __m128 x = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + p + 4 * t)));
        const __m128 y = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + p + 4 * t + 2)));
        high[t] = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
      }
      const __m128i words = _mm_packs_epi32(high[0], high[1]), more = _mm_packs_epi32(high[2], high[3]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(rank + p), _mm_packus_epi16(words, more));
    }
  }
#endif
  for (; p < to; ++p) rank[p] = static_cast<R>(RankOf(keys[p]));
}

// The pass of gap h on keys in place order, beside their ranks in
// `rankStore`, of which the first `built` are copied already; False, with
// no key moved, when it finds more than `limit` descents or windows.
// `ready` is called before the first key is read or moved (the keys may
// still be held only as ranks).
template <class R, class Ready>
bool PlacePass(uint64_t* keys, void* rankStore, int64_t& built, int64_t n, int64_t h, int64_t limit,
               TPlaceWork& work, const Ready& ready) {
  R* const rank = static_cast<R*>(rankStore);
  // The descents, by place, then the chains that hold them, each with its
  // first and last descent (a small hash table: a pass on long chains has
  // few, one on short chains many chains).
  // Room for the descents grows as they come: most passes find few.
  if (work.Places.size() == 0) work.Places.Resize(static_cast<size_t>(std::min(limit, n / 32 + 1)));
  // Before copying ranks a gap ahead: a look at the first places.
  if (built < n && DenseAhead(keys, TChainLayout(n, 1), h)) return false;
  int64_t descents = 0;
  constexpr int64_t kBlock = 64;
  for (int64_t start = 0, end = n - h; start < end; start += kBlock) {
    const int64_t stop = std::min(start + kBlock, end);
    if (built < stop + h) {
      // The ranks are copied as the scan reaches them: a pass given up
      // early has not paid for the rest.
      const int64_t upTo = std::min(n, std::max(stop + h, built + kRankChunk));
      CopyRanks(keys, rank, built, upTo);
      built = upTo;
    }
    if (!HasDescent(rank + start, rank + start + h, stop - start)) continue;
    for (int64_t p = start; p < stop; ++p) {
      if (!(rank[p + h] < rank[p])) continue;
      if (descents == static_cast<int64_t>(work.Places.size())) {
        if (descents >= limit) return false;
        TScratch<int32_t> more(static_cast<size_t>(std::min(limit, 2 * descents)));
        std::copy(work.Places.begin(), work.Places.end(), more.begin());
        work.Places.Swap(more);
      }
      work.Places[descents++] = static_cast<int32_t>(p);
    }
    // Descents this dense from the start: the windows will not be few.
    if (descents > kDenseFrom && descents * kDense > stop) return false;
  }
  if (descents == 0) return true;
  // No more chains than descents, nor than the gap. Where a slot per chain
  // of the gap takes no more room, the table holds one: the chains then
  // come out in order, and neighbouring chains, whose windows share cache
  // lines, are sorted one after the other.
  int64_t slots = int64_t(2) << std::bit_width(static_cast<uint64_t>(std::min(descents, h)));
  const bool direct = slots >= h;
  if (direct) slots = h;
  work.Chains.Resize(static_cast<size_t>(slots));
  work.First.Resize(static_cast<size_t>(slots));
  work.Last.Resize(static_cast<size_t>(slots));
  std::fill(work.Chains.begin(), work.Chains.end(), int64_t(-1));
  for (int64_t i = 0; i < descents; ++i) {
    const int64_t c = work.Places[i] % h, k = work.Places[i] / h;
    auto slot = direct ? c : static_cast<int64_t>((static_cast<uint64_t>(c) * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
    while (work.Chains[slot] >= 0 && work.Chains[slot] != c) slot = (slot + 1) & (slots - 1);
    if (work.Chains[slot] < 0) {
      work.Chains[slot] = c;
      work.First[slot] = k;
    }
    work.Last[slot] = k;
  }
  int64_t chains = 0;
  for (int64_t slot = 0; slot < slots; ++slot)
    if (work.Chains[slot] >= 0) {
      work.Chains[chains] = work.Chains[slot];
      work.First[chains] = work.First[slot];
      work.Last[chains++] = work.Last[slot];
    }
  // The windows: keys up to the first descent that are no greater than
  // the smallest key after it stay, and so do keys past the last descent
  // that are no smaller than the largest before it (the chain is sorted up
  // to its first descent and after its last).
  int64_t total = 0, widest = 0;
  for (int64_t i = 0; i < chains; ++i) {
    const int64_t c = work.Chains[i], k1 = work.First[i], k2 = work.Last[i];
    const int64_t length = (n - c + h - 1) / h;
    const R* const chain = rank + c;
    R smallest = chain[(k1 + 1) * h], largest = chain[k1 * h];
    for (int64_t k = k1 + 1; k <= k2; ++k) {
      smallest = std::min(smallest, chain[(k + 1) * h]);
      largest = std::max(largest, chain[k * h]);
    }
    // First of 0..k1 above `smallest`; last of k2 + 1..length - 1 below
    // `largest`.
    int64_t low = 0, high = k1;
    while (low < high) {
      const int64_t middle = low + (high - low) / 2;
      if (chain[middle * h] > smallest)
        high = middle;
      else
        low = middle + 1;
    }
    const int64_t lo = low;
    low = k2 + 1;
    high = length;
    while (low < high) {
      const int64_t middle = low + (high - low) / 2;
      if (chain[middle * h] < largest)
        low = middle + 1;
      else
        high = middle;
    }
    const int64_t hi = low - 1;
    work.First[i] = lo;
    work.Last[i] = hi;
    total += hi - lo + 1;
    widest = std::max(widest, hi - lo + 1);
    if (total > limit) return false;
  }
  ready();
  work.Window.Resize(static_cast<size_t>(widest));
  work.Sorted.Resize(static_cast<size_t>(widest));
  for (int64_t i = 0; i < chains; ++i) {
    const int64_t c = work.Chains[i], lo = work.First[i], m = work.Last[i] - lo + 1;
    uint64_t* const first = keys + c + lo * h;
    for (int64_t k = 0; k < m; ++k) work.Window[k] = first[k * h];
    SortChain(work.Window.data(), m, work.Sorted.data(), work.Next);
    R* const r = rank + c + lo * h;
    for (int64_t k = 0; k < m; ++k) {
      first[k * h] = work.Sorted[k];
      r[k * h] = static_cast<R>(RankOf(work.Sorted[k]));
    }
  }
  return true;
}

// Passes on the place order are tried on sorts of at least kPlaceFrom keys
// and taken while their windows hold at most n / kPlaceShare keys. A window
// is read along its chain, a cache line per key, but the way through the
// layouts transposes the whole array there and back, which costs more than
// windows of a quarter of the keys (two levels at random meet such windows
// from the second pass of a million keys on).
constexpr int64_t kPlaceFrom = 4096;
constexpr int64_t kPlaceShare = 4;

// Chains at most this long are taken through a run of passes one at a time,
// in buffers that stay in the cache, instead of one pass over the whole
// array per gap.
constexpr int64_t kCachedChain = int64_t(1) << 15;
// Runs of chains at most this long read their chains straight from the
// place order, and write them straight to it when the next pass needs it,
// neighbouring chains together (their keys share cache lines), instead of
// transposing the whole array: at least eight, and short chains as many as
// fill kGroupBytes, up to 64 (whole lines, also where a group's first
// place is not at the start of one).
constexpr int64_t kGroupedChain = 4096;
constexpr int64_t kGroup = 8, kWideGroup = 64, kGroupBytes = int64_t(64) << 10;
// With few ranks, the first passes of the first run go by insertion on
// chains of 2^kInsertionLevels keys (merging chains of one or two keys costs
// more than moving them).
constexpr int kInsertionLevels = 4;
constexpr uint64_t kInsertionRanks = 16;

// The procedure on keys of ranks below `ranks` given in place order; they
// end in the procedure's order. The gaps halve down to 1 (the last layout is
// the place order); a gap-0 pass, which the pass count gives just below some
// powers of two, compares nothing.
//
// A pass is a stable sort of each chain of its gap, read in place order.
// When the gap halves, chain c is the previous chains c and c + gap
// interleaved, so the pass merges them; otherwise the keys are rearranged
// into the new chains and each is sorted. After a run of halving passes from
// gap 2^s g, chain c of gap g is the merge tree of the chains c, c + g, ...,
// c + (2^s - 1) g of that gap, which taken one after another are the layout
// of gap 2^s of the chain's own places. So while chains fit in the cache,
// each chain at the end of such a run is built alone from its first chains
// and merged down in the cache; longer chains take one pass over the whole
// array per gap.
//
// `placeRanks`, when given, holds the n ranks (below 256) as bytes in place
// order, and `keys` is only storage: the keys are made from the ranks where
// they are first needed, and the first run reads its chains' ranks straight
// from the bytes (a strided read of a few cache lines rather than of the
// whole key array). The bytes are then the compact ranks of the place
// passes, rewritten as they go.
void ShellSortRanks(TScratch<uint64_t>& keys, int64_t n, uint64_t ranks, uint8_t* placeRanks = nullptr) {
  TScratch<uint64_t> other(static_cast<size_t>(n)), buffer, spare, chains, results;
  TScratch<uint32_t> next;
  const bool twoRanks = ranks <= 2;
  // `keys` hold the layout of `gap`, or the place order when `places` (the
  // layouts of gaps n and 1 are the place order).
  bool places = true;
  const auto toPlaces = [&](const TChainLayout& layout) {
    if (places) return;
    Transpose(keys.data(), other.data(), layout, true);
    keys.Swap(other);
    places = true;
  };
  const auto toLayout = [&](const TChainLayout& layout) {
    if (layout.Gap == 1) return;
    Transpose(other.data(), keys.data(), layout, false);
    keys.Swap(other);
    places = false;
  };
  int64_t gap = n;
  // The compact ranks of the place order: bytes while ranks fit, else
  // wider; the first `built` match the keys.
  const int rankBytes = ranks <= 256 ? 1 : ranks <= 65536 ? 2 : 4;
  TScratch<uint32_t> rankStore;
  const bool fromBytes = placeRanks && rankBytes == 1;
  void* rankData = placeRanks;
  int64_t built = fromBytes ? n : 0;
  bool onlyRanks = fromBytes;
  const auto rankAt = [placeRanks](int64_t place) {
    return uint64_t(placeRanks[place]) << 32 | static_cast<uint32_t>(place);
  };
  const auto ready = [&] {
    if (!onlyRanks) return;
    for (int64_t p = 0; p < n; ++p) keys[p] = rankAt(p);
    onlyRanks = false;
  };
  TPlaceWork work;
  const auto placePass = [&](int64_t h) {
    if (!fromBytes) {
      rankStore.Resize(static_cast<size_t>((n * rankBytes + 3) / 4));
      rankData = rankStore.data();
    }
    const int64_t limit = n / kPlaceShare;
    uint64_t* const k = keys.data();
    if (rankBytes == 1) return PlacePass<uint8_t>(k, rankData, built, n, h, limit, work, ready);
    if (rankBytes == 2) return PlacePass<uint16_t>(k, rankData, built, n, h, limit, work, ready);
    return PlacePass<uint32_t>(k, rankData, built, n, h, limit, work, ready);
  };
  bool triedLayout = false;
  while (gap > 1) {
    if (!places && n >= kPlaceFrom && TChainLayout(n, gap / 2).Length(0) > kCachedChain &&
        (gap % 2 == 1 || !triedLayout)) {
      // A pass over the whole array ahead: from the place order it may
      // move little. Tried once from a halving layout, whose way back costs
      // a transposition more.
      triedLayout = triedLayout || gap % 2 == 0;
      if (!DenseAhead(keys.data(), TChainLayout(n, gap), gap / 2)) toPlaces(TChainLayout(n, gap));
    }
    if (places && n >= kPlaceFrom) {
      if (placePass(gap / 2)) {
        gap /= 2;
        continue;
      }
      // The runs below read the chains of a halving pass from its layout.
      if (gap % 2 == 0 && gap != n) {
        ready();
        toLayout(TChainLayout(n, gap));
      }
    }
    // Only the first run reads the ranks in place of the keys.
    if (gap != n) ready();
    built = 0;
    const TChainLayout from(n, gap), head(n, gap / 2);
    const bool halving = gap % 2 == 0;
    if (head.Length(0) > kCachedChain) {
      // One pass over the whole array.
      if (halving) {
        for (int64_t c = 0; c < head.Gap; ++c)
          MergeChains(keys.data() + from.Offset(c), from.Length(c), keys.data() + from.Offset(c + head.Gap),
                      from.Length(c + head.Gap), other.data() + head.Offset(c), twoRanks);
      } else {
        toPlaces(from);
        toLayout(head);
        for (int64_t c = 0; c < head.Gap; ++c)
          SortChain(keys.data() + head.Offset(c), head.Length(c), other.data() + head.Offset(c), next);
      }
      keys.Swap(other);
      gap = head.Gap;
      places = gap == 1;
      continue;
    }
    // The run: the head pass and the halving passes after it while chains
    // fit. Its first chains are those of `from` when the head pass halves
    // (it is the first merge), else the head pass's own.
    int64_t last = head.Gap;
    while (last % 2 == 0 && TChainLayout(n, last / 2).Length(0) <= kCachedChain) last /= 2;
    const TChainLayout to(n, last), leaves(n, halving ? gap : head.Gap);
    const int levels = std::countr_zero(static_cast<uint64_t>(leaves.Gap / last));
    const int64_t longest = to.Length(0);
    buffer.Resize(static_cast<size_t>(longest));
    spare.Resize(static_cast<size_t>(longest));
    // After a pass that does not halve, and from the single keys at the
    // start, each chain of the run is taken in its own place order: read
    // from the place order when short, else from the layout of its gap.
    const bool ownPlaces = !halving || gap == n;
    const bool grouped = longest <= kGroupedChain;
    const bool fromPlaces = ownPlaces && grouped;
    // The next pass does not halve: it starts from the place order.
    const bool intoPlaces = grouped && last % 2 == 1 && last > 1;
    if (ownPlaces) {
      toPlaces(from);
      if (!fromPlaces && !onlyRanks) toLayout(to);
    }
    const int64_t groupSize =
        std::clamp(kGroupBytes / (longest * static_cast<int64_t>(sizeof(uint64_t))), kGroup, kWideGroup);
    if (fromPlaces) chains.Resize(static_cast<size_t>(groupSize * longest));
    if (intoPlaces) results.Resize(static_cast<size_t>(groupSize * longest));
    const int bottom = gap != n                                           ? 0
                       : twoRanks && halving && levels >= kTableLevels ? kTableLevels
                       : ranks <= kInsertionRanks                       ? std::min(levels, kInsertionLevels)
                                                                        : 0;
    for (int64_t c = 0; c < last; ++c) {
      const int64_t length = to.Length(c), member = c % groupSize, group = std::min(groupSize, last - (c - member));
      if (fromPlaces && member == 0) {
        for (int64_t k = 0; k < longest; ++k)
          for (int64_t j = 0, p = c + k * last; j < group && p < n; ++j, ++p)
            chains[j * longest + k] = onlyRanks ? rankAt(p) : keys[p];
      } else if (onlyRanks && !fromPlaces) {
        // Into `spare`, which the merges below need only once the chain is
        // read.
        for (int64_t k = 0, p = c; k < length; ++k, p += last) spare[k] = rankAt(p);
      }
      uint64_t* const into = intoPlaces ? results.data() + member * longest : other.data() + to.Offset(c);
      if (ownPlaces) {
        const uint64_t* const own = fromPlaces ? chains.data() + member * longest
                                    : onlyRanks ? spare.data()
                                                : keys.data() + to.Offset(c);
        bool ordered = true;
        for (int64_t k = 1; k < length && ordered; ++k) ordered = RankOf(own[k]) >= RankOf(own[k - 1]);
        if (ordered) {
          std::copy(own, own + length, into);
        } else if (gap == n) {
          // Single keys: the first passes (the head pass too when it does
          // not halve) by insertion on the chains of gap 2^(levels - bottom)
          // of the chain's own places.
          const int inserted = bottom + (halving ? 0 : 1);
          const TChainLayout small(length, int64_t(1) << (levels - bottom));
          if (twoRanks && inserted == kTableLevels && small.Short == 8 && small.Long == 0) {
            for (int64_t j = 0; j < small.Gap; ++j) TwoRankPasses(own + j, small.Gap, buffer.data() + 8 * j);
          } else {
            for (int64_t j = 0; j < small.Gap; ++j)
              InsertionPasses(own + j, small.Gap, small.Length(j), inserted, buffer.data() + small.Offset(j));
          }
          MergeDown(buffer.data(), spare.data(), length, levels - bottom, into, twoRanks);
        } else {
          // The head pass sorts the chains of gap 2^levels of its places.
          const TChainLayout small(length, int64_t(1) << levels);
          for (int64_t j = 0; j < small.Gap; ++j) {
            const int64_t m = small.Length(j);
            for (int64_t k = 0; k < m; ++k) spare[k] = own[j + k * small.Gap];
            SortChain(spare.data(), m, buffer.data() + small.Offset(j), next);
          }
          MergeDown(buffer.data(), spare.data(), length, levels, into, twoRanks);
        }
      } else {
        const TChainLayout own(length, int64_t(1) << levels);
        for (int64_t j = 0; j < own.Gap; ++j) {
          const int64_t leaf = c + j * last;
          const uint64_t* const first = keys.data() + leaves.Offset(leaf);
          std::copy(first, first + leaves.Length(leaf), buffer.data() + own.Offset(j));
        }
        MergeDown(buffer.data(), spare.data(), length, levels, into, twoRanks);
      }
      if (intoPlaces && member == group - 1) {
        const int64_t first = c - member;
        for (int64_t k = 0; k < longest; ++k)
          for (int64_t j = 0; j < group && first + j + k * last < n; ++j)
            other[first + j + k * last] = results[j * longest + k];
      }
    }
    keys.Swap(other);
    onlyRanks = false;
    gap = last;
    places = intoPlaces || gap == 1;
  }
  // Keys already in order, every pass on the ranks alone.
  ready();
}

// The procedure itself, for keys that may not be ordered (NaN).
void LiteralShellSort(const double* key, int n, int32_t* index) {
  int gap = n;
  for (int pass = 0, passes = ShellPasses(n); pass < passes; ++pass) {
    gap /= 2;
    for (int i = 0; i <= n - gap - 1; ++i)
      for (int j = i; j >= 0 && key[index[j + gap]] < key[index[j]]; j -= gap) std::swap(index[j], index[j + gap]);
  }
}

// A key as an integer in the same order (-0 taken as +0, which it equals),
// with its position in the input.
struct TKeyed {
  uint64_t Key;
  int32_t Position;
};

uint64_t OrderedBits(double v) {
  const auto bits = std::bit_cast<uint64_t>(v + 0.0);
  return bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
}

// Sorted by key, then position: a radix sort, least significant digit
// first (stable, so equal keys stay in position order), skipping digits
// that every key shares. `other` is the second buffer; the result may end
// in either, and `a` is swapped to hold it.
void SortKeyed(TScratch<TKeyed>& a, TScratch<TKeyed>& other, size_t n) {
  constexpr int kBits = 11, kDigits = 6;
  constexpr uint64_t kMask = (uint64_t(1) << kBits) - 1;
  if (n < 256) {
    std::sort(a.data(), a.data() + n, [](const TKeyed& x, const TKeyed& y) {
      return x.Key < y.Key || (x.Key == y.Key && x.Position < y.Position);
    });
    return;
  }
  uint32_t counts[kDigits << kBits] = {};
  for (size_t i = 0; i < n; ++i)
    for (int d = 0; d < kDigits; ++d) ++counts[(d << kBits) + ((a[i].Key >> (d * kBits)) & kMask)];
  for (int d = 0; d < kDigits; ++d) {
    uint32_t* const count = counts + (d << kBits);
    if (count[(a[0].Key >> (d * kBits)) & kMask] == n) continue;
    other.Resize(n);
    uint32_t start = 0;
    for (uint64_t b = 0; b <= kMask; ++b) start += std::exchange(count[b], start);
    for (size_t i = 0; i < n; ++i) other[count[(a[i].Key >> (d * kBits)) & kMask]++] = a[i];
    a.Swap(other);
  }
}

// Ranks (high half) and positions (low half) of keys that take at most
// kFewValues distinct values and repeat at least one, found with a small
// hash table in two sweeps; False, with nothing to use, otherwise. Only
// for many keys: the table costs more than a radix sort of a few thousand.
constexpr int kFewValues = 4096;

bool RankFewValues(const double* key, int n, uint64_t* ranked, uint64_t& ranks) {
  if (n < 4 * kFewValues) return false;
  constexpr int kSlotBits = 13;
  constexpr uint32_t kEmpty = UINT32_MAX;
  std::vector<uint64_t> values(size_t(1) << kSlotBits);
  std::vector<uint32_t> rankOf(size_t(1) << kSlotBits, kEmpty);
  int found = 0;
  for (int i = 0; i < n; ++i) {
    const uint64_t bits = OrderedBits(key[i]);
    uint32_t slot = static_cast<uint32_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
    while (rankOf[slot] != kEmpty && values[slot] != bits) slot = (slot + 1) & ((1u << kSlotBits) - 1);
    if (rankOf[slot] == kEmpty) {
      if (++found > kFewValues) return false;
      values[slot] = bits;
      rankOf[slot] = 0;
    }
    ranked[i] = slot;
  }
  if (found == n) return false;
  std::vector<std::pair<uint64_t, uint32_t>> distinct;
  for (uint32_t slot = 0; slot < rankOf.size(); ++slot)
    if (rankOf[slot] != kEmpty) distinct.push_back({values[slot], slot});
  std::sort(distinct.begin(), distinct.end());
  for (size_t r = 0; r < distinct.size(); ++r) rankOf[distinct[r].second] = static_cast<uint32_t>(r);
  for (int i = 0; i < n; ++i) ranked[i] = uint64_t(rankOf[ranked[i]]) << 32 | static_cast<uint32_t>(i);
  ranks = distinct.size();
  return true;
}

// Keys of at most two bit patterns (two levels, a flag, one value
// throughout): Patterns 1 or 2, and for two, the smaller and the larger
// value and how many keys hold the smaller. Patterns 0 for other keys.
struct TTwoValues {
  int Patterns = 0;
  double Low = 0, High = 0;
  int64_t LowCount = 0;
};

#if defined(__SSE2__)
// Lanes of x and y whose 64 bits are equal, all ones, others zero.
__m128i EqualLanes64(__m128i x, __m128i y) {
  const __m128i halves = _mm_cmpeq_epi32(x, y);
  return _mm_and_si128(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
}
#endif

// Whether any key is NaN, a block at a time without a branch per key.
bool AnyNaN(const double* key, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 256 <= n; i += 256) {
    __m128d any = _mm_setzero_pd();
    for (int k = i; k < i + 256; k += 2) {
      const __m128d v = _mm_loadu_pd(key + k);
      any = _mm_or_pd(any, _mm_cmpunord_pd(v, v));
    }
    if (_mm_movemask_pd(any) != 0) return true;
  }
#endif
  bool any = false;
  for (; i < n; ++i) any |= std::isnan(key[i]);
  return any;
}

// Finds whether key holds at most two bit patterns (a key of another ends
// the scan early), and for two, marks in high[i] whether key i holds the
// larger value, in the same pass. Without a branch per key: the two values
// fall at random in censored data, where a mispredicted branch per key
// costs more than the whole scan.
TTwoValues FindTwoValues(const double* key, int n, uint8_t* high) {
  TTwoValues two;
  const auto bits = [key](int i) { return std::bit_cast<uint64_t>(key[i]); };
  const uint64_t a = bits(0);
  int i = 1;
  while (i < n && bits(i) == a) ++i;
  if (i == n) {
    two.Patterns = 1;
    return two;
  }
  const uint64_t b = bits(i);
  const double low = std::min(std::bit_cast<double>(a), std::bit_cast<double>(b));
  const double higher = std::max(std::bit_cast<double>(a), std::bit_cast<double>(b));
  // -0 beside +0 are one value; which pattern is marked does not matter.
  const uint64_t h = std::bit_cast<uint64_t>(higher), l = h == a ? b : a;
  int64_t highs = 0;
  int k = 0;
#if defined(__SSE2__)
  // Eight keys give eight bits of a mask, written out as eight bytes.
  static constexpr auto kBytes = [] {
    std::array<uint64_t, 256> bytes{};
    for (int mask = 0; mask < 256; ++mask)
      for (int bit = 0; bit < 8; ++bit) bytes[mask] |= uint64_t((mask >> bit) & 1) << (8 * bit);
    return bytes;
  }();
  const __m128i vh = _mm_set1_epi64x(static_cast<int64_t>(h)), vl = _mm_set1_epi64x(static_cast<int64_t>(l));
  while (k + 8 <= n) {
    __m128i every = _mm_set1_epi32(-1);
    for (const int end = std::min(n - 7, k + 256); k < end; k += 8) {
      int mask = 0;
      for (int t = 0; t < 4; ++t) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + k + 2 * t));
        const __m128i isHigh = EqualLanes64(v, vh);
        every = _mm_and_si128(every, _mm_or_si128(isHigh, EqualLanes64(v, vl)));
        mask |= _mm_movemask_pd(_mm_castsi128_pd(isHigh)) << (2 * t);
      }
      std::memcpy(high + k, &kBytes[mask], 8);
      // The sum of the eight bytes (no popcount instruction in the base set).
      highs += static_cast<int64_t>((kBytes[mask] * 0x0101010101010101ull) >> 56);
    }
    if (_mm_movemask_epi8(every) != 0xffff) return two;
  }
#endif
  bool other = false;
  for (; k < n; ++k) {
    const uint64_t v = bits(k);
    high[k] = v == h;
    highs += v == h;
    other |= (v != h) & (v != l);
  }
  if (other) return two;
  two.Patterns = 2;
  two.Low = low;
  two.High = higher;
  two.LowCount = n - highs;
  return two;
}

// The procedure's order of keys of two values, in time linear in n.
// After a pass every chain is sorted, so it is known by how many low keys
// it begins with: positions p of chain c (mod the gap) hold a low key
// exactly while p < Threshold[c] = c + lows(c) * gap. The next pass then
// needs no key at all: a position below every threshold holds a low key,
// one at or above every threshold a high key, and a chain's positions on
// either side of that band already stand as its stable sort leaves them
// (low keys first, high keys after, each in place order). Only the
// positions inside the band move, and with keys at random it narrows as
// the gaps do (about the square root of n times the gap), so all passes
// together touch a few times n positions. The first pass sorts its chains
// (of two or three keys) from the keys themselves.
// The first three passes of n keys, n a multiple of 8, have gaps 4, 2 and
// 1 times n / 8, and keep each set of places c, c + n / 8, ..., c + 7 n / 8
// to itself: on those eight keys they are the procedure of eight keys,
// whose order follows from which of them are high.
struct TEightKeyOrders {
  uint8_t Order[256][8];
  uint8_t Lows[256];
};

constexpr TEightKeyOrders MakeEightKeyOrders() {
  TEightKeyOrders t{};
  for (int mask = 0; mask < 256; ++mask) {
    uint8_t order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int gap = 4; gap >= 1; gap /= 2)
      for (int i = 0; i + gap < 8; ++i)
        for (int j = i; j >= 0 && ((mask >> order[j + gap]) & 1) < ((mask >> order[j]) & 1); j -= gap) {
          const uint8_t kept = order[j];
          order[j] = order[j + gap];
          order[j + gap] = kept;
        }
    int lows = 0;
    for (int k = 0; k < 8; ++k) {
      t.Order[mask][k] = order[k];
      lows += ((mask >> k) & 1) == 0;
    }
    t.Lows[mask] = static_cast<uint8_t>(lows);
  }
  return t;
}

constexpr TEightKeyOrders kEightKeyOrders = MakeEightKeyOrders();

class TTwoLevelShellOrder {
public:
  TTwoLevelShellOrder(const uint8_t* high, int n, int32_t* index) : High(high), N(n), Index(index) {}

  void Run() {
    int gap = N;
    bool first = true;
    int pass = 0;
    const int passes = ShellPasses(N);
    if (N % 8 == 0 && passes >= 3) {
      gap = N / 8;
      FirstThreePasses(gap);
      Gap = gap;
      LowCount.Swap(Next);
      first = false;
      pass = 3;
    }
    for (; pass < passes; ++pass) {
      gap /= 2;
      if (gap == 0) break;  // a pass of gap 0 compares nothing
      if (first) FirstPass(gap);
      else if (2 * gap == Gap) HalvingPass(gap);
      else BandPass(gap);
      first = false;
      Gap = gap;
      LowCount.Swap(Next);
    }
    if (first)
      for (int i = 0; i < N; ++i) Index[i] = i;
  }

private:
  const uint8_t* High;
  int N;
  int32_t* Index;  // in place order: the input position of the key at each place
  int Gap = 0;     // of the last pass
  // The low keys each chain of the last pass begins with, and of this one,
  // and the last pass's thresholds where a pass needs them (uninitialised:
  // every entry is written before it is read).
  TScratch<int32_t> LowCount, Next, Threshold, SetAside;
  std::vector<int32_t> Lows, Highs;  // a window's keys while it is sorted

  void FirstThreePasses(int gap) {
    Next.Resize(static_cast<size_t>(gap));
    for (int c = 0; c < gap; ++c) {
      unsigned mask = 0;
      for (int k = 0; k < 8; ++k) mask |= unsigned(High[c + k * gap]) << k;
      const uint8_t* const order = kEightKeyOrders.Order[mask];
      for (int k = 0; k < 8; ++k) Index[c + k * gap] = c + order[k] * gap;
      Next[static_cast<size_t>(c)] = kEightKeyOrders.Lows[mask];
    }
  }

  // The first gap is n / 2: chains of two keys (and one of three for odd
  // n), an exchange where a high key stands before a low one.
  void FirstPass(int gap) {
    Next.Resize(static_cast<size_t>(gap));
    int c = 0;
    if (N - gap > gap) {  // chain 0 has three keys
      Lows.clear();
      Highs.clear();
      for (int p = 0; p < N; p += gap) (High[p] ? Highs : Lows).push_back(p);
      int p = 0;
      for (int32_t at : Lows) Index[p] = at, p += gap;
      for (int32_t at : Highs) Index[p] = at, p += gap;
      Next[0] = static_cast<int32_t>(Lows.size());
      c = 1;
    }
    for (; c < gap; ++c) {
      const int32_t a = High[c], b = High[c + gap];
      const int32_t swap = a & (b ^ 1);
      Index[c] = c + swap * gap;
      Index[c + gap] = c + gap - swap * gap;
      Next[static_cast<size_t>(c)] = 2 - a - b;
    }
  }

  // A pass whose gap is half the last: chain c interleaves the last
  // pass's chains c (its even places) and c + gap (its odd places), which
  // begin with la and lb low keys. Its places below both ends of low keys
  // hold low keys, those beyond both high keys: only the places between
  // move, where the two alternate; the stable sort takes the low ones of
  // them first, then the high ones, each in place order.
  void HalvingPass(int gap) {
    Next.Resize(static_cast<size_t>(gap));
    // A window's high keys while its low ones close up: at most half of
    // the longest chain, and one.
    SetAside.Resize(static_cast<size_t>((N + int64_t(gap) - 1) / gap / 2 + 2));
    int32_t* const aside = SetAside.data();
    // Chains below N mod gap are one place longer.
    const int64_t shorter = N / gap, longer = N % gap;
    for (int c = 0; c < gap; ++c) {
      const int64_t length = shorter + (c < longer);
      const int64_t la = LowCount[static_cast<size_t>(c)];
      const int64_t lb = c + gap < Gap ? LowCount[static_cast<size_t>(c + gap)] : 0;
      const int64_t endA = 2 * la, endB = 2 * lb + 1;  // the first high place of each
      const int64_t from = std::min(endA, endB), to = std::min(std::max(endA, endB), length);
      if (to - from > 1) {
        // Low keys at the places of the parity of the longer run of lows:
        // the high ones are set aside, the low ones close up in order
        // (each moves to a place at or before its own), the high ones
        // follow.
        const int64_t lowFirst = endA > endB ? (from % 2 == 0 ? from : from + 1) : (from % 2 == 1 ? from : from + 1);
        const int64_t highFirst = lowFirst == from ? from + 1 : from;
        // Places as offsets into the index, which never point beyond it.
        const int64_t step = 2 * int64_t(gap), end = c + to * int64_t(gap);
        int32_t* highs = aside;
        for (int64_t at = c + highFirst * gap; at < end; at += step) *highs++ = Index[at];
        int64_t into = c + from * gap;
        for (int64_t at = c + lowFirst * gap; at < end; at += step, into += gap) Index[into] = Index[at];
        for (const int32_t* at = aside; at < highs; ++at, into += gap) Index[into] = *at;
      }
      Next[static_cast<size_t>(c)] = static_cast<int32_t>(la + lb);
    }
  }

  void BandPass(int gap) {
    const int previous = Gap;
    Threshold.Resize(static_cast<size_t>(previous));
    int64_t bandStart = N, bandEnd = 0;
    for (int s = 0; s < previous; ++s) {
      const int64_t t = s + int64_t(LowCount[static_cast<size_t>(s)]) * previous;
      Threshold[static_cast<size_t>(s)] = static_cast<int32_t>(t);
      bandStart = std::min(bandStart, t);
      bandEnd = std::max(bandEnd, t);
    }
    Next.Resize(static_cast<size_t>(gap));
    for (int c = 0; c < gap; ++c) {
      const int64_t length = (N - c + int64_t(gap) - 1) / gap;
      // The chain's places k with c + k gap inside the band.
      const int64_t kFrom = bandStart <= c ? 0 : std::min(length, (bandStart - c + gap - 1) / gap);
      const int64_t kTo = bandEnd <= c ? 0 : std::min(length, (bandEnd - c + gap - 1) / gap);
      int64_t lows = kFrom;
      if (kTo > kFrom) {
        Lows.clear();
        Highs.clear();
        int64_t p = c + kFrom * gap;
        int64_t chain = p % previous;
        for (int64_t k = kFrom; k < kTo; ++k) {
          (p < Threshold[static_cast<size_t>(chain)] ? Lows : Highs).push_back(Index[p]);
          p += gap;
          chain += gap;
          if (chain >= previous) chain -= previous;
        }
        p = c + kFrom * gap;
        for (int32_t at : Lows) Index[p] = at, p += gap;
        for (int32_t at : Highs) Index[p] = at, p += gap;
        lows += static_cast<int64_t>(Lows.size());
      }
      Next[static_cast<size_t>(c)] = static_cast<int32_t>(lows);
    }
  }
};

// index[i] := the position of the i-th key in the procedure's order; two,
// when given, learns whether the keys held at most two bit patterns.
void ShellOrder(const double* key, int n, int32_t* index, TTwoValues* two = nullptr) {
  if (n <= 1) {
    if (n == 1) index[0] = 0;
    return;
  }
  if (AnyNaN(key, n)) {
    for (int i = 0; i < n; ++i) index[i] = i;
    LiteralShellSort(key, n, index);
    return;
  }
  // Equal keys are never exchanged: one value throughout (-0 beside +0
  // too) keeps the order. Two values are ranked in one pass.
  // The ranks of two values as bytes, held meanwhile in the index's
  // storage (a buffer of its own would raise the peak of other sorts).
  uint8_t* const highBytes = reinterpret_cast<uint8_t*>(index);
  const TTwoValues found = FindTwoValues(key, n, highBytes);
  if (found.Patterns == 1 || (found.Patterns == 2 && found.Low == found.High)) {
    for (int i = 0; i < n; ++i) index[i] = i;
    if (two) two->Patterns = 1;
    return;
  }
  if (found.Patterns == 2) {
    // The marks move out of the index's storage, which the order fills.
    TScratch<uint8_t> high(static_cast<size_t>(n));
    std::memcpy(high.data(), highBytes, static_cast<size_t>(n));
    TTwoLevelShellOrder(high.data(), n, index).Run();
    if (two) *two = found;
    return;
  }
  // Working arrays come from the scratch pool, uninitialised: every entry
  // is written before it is read. Each is given back as soon as it is done
  // with, so that the next one reuses its pages (fresh pages can cost more
  // than the sorting). Keys of few values are ranked by hashing, others by
  // a radix sort.
  TScratch<uint64_t> ranked(static_cast<size_t>(n));
  uint64_t ranks = 0;
  if (!RankFewValues(key, n, ranked.data(), ranks)) {
    TScratch<uint64_t>().Swap(ranked);
    TScratch<TKeyed> sorted(n), other;
    for (int i = 0; i < n; ++i) sorted[i] = {OrderedBits(key[i]), i};
    SortKeyed(sorted, other, n);
    bool ties = false;
    for (int i = 1; i < n && !ties; ++i) ties = sorted[i].Key == sorted[i - 1].Key;
    if (!ties) {
      // The only ascending order.
      for (int i = 0; i < n; ++i) index[i] = sorted[i].Position;
      return;
    }
    TScratch<TKeyed>().Swap(other);
    ranked.Resize(static_cast<size_t>(n));
    uint64_t rank = 0;
    for (int i = 0; i < n; ++i) {
      if (i > 0 && sorted[i].Key != sorted[i - 1].Key) ++rank;
      ranked[sorted[i].Position] = rank << 32 | static_cast<uint32_t>(sorted[i].Position);
    }
    ranks = rank + 1;
  }
  ShellSortRanks(ranked, n, ranks);
  for (int i = 0; i < n; ++i) index[i] = PositionOf(ranked[i]);
}

// Values alone: equal values cannot be told apart, so any sort gives the
// procedure's result, except where it places -0 against +0, or NaN.
void SortValues(TDynamicIntegerArray& a) { std::sort(a.begin(), a.end()); }

void SortValues(TDynamicDoubleArray& a) {
  bool negativeZero = false, positiveZero = false, nan = false;
  for (double v : a) {
    if (v == 0) (std::signbit(v) ? negativeZero : positiveZero) = true;
    nan = nan || std::isnan(v);
  }
  if (!nan && !(negativeZero && positiveZero)) {
    std::sort(a.begin(), a.end());
    return;
  }
  const int n = a.Length();
  std::vector<int32_t> index(n);
  ShellOrder(a.data(), n, index.data());
  const std::vector<double> old(a.begin(), a.end());
  for (int i = 0; i < n; ++i) a[i] = old[index[i]];
}

// new[i] = old[index[i]] in the array's own storage; an empty array is left
// alone.
template <class T>
void Permute(TDynArray<T>& a, const int32_t* index, int n) {
  if (a.Empty()) return;
  if (a.Length() != n)
    throw EQuillError("Companion array of length " + std::to_string(a.Length()) + " sorted with a key of length " +
                      std::to_string(n));
  if constexpr (std::is_trivially_copyable_v<T>) {
    TScratch<T> old(static_cast<size_t>(n));
    T* const out = a.data();
    const T* const from = old.data();
    std::copy(out, out + n, old.begin());
    // The reads fall all over the array: ask for them well ahead.
    constexpr int kAhead = 16;
    int i = 0;
    for (; i + kAhead < n; ++i) {
      __builtin_prefetch(from + index[i + kAhead]);
      out[i] = from[index[i]];
    }
    for (; i < n; ++i) out[i] = from[index[i]];
  } else {
    const TDynArray<T> old = a.Copy();
    for (int i = 0; i < n; ++i) a[i] = old[index[i]];
  }
}

// Sorts key and applies the same order to each companion, the key last;
// `index` receives the order.
template <class... Companions>
void SortWithCompanions(TScratch<int32_t>& index, TDynamicDoubleArray& key, Companions&... companions) {
  const int n = key.Length();
  index.Resize(static_cast<size_t>(n));
  TTwoValues two;
  if (n > 0) ShellOrder(key.data(), n, index.data(), &two);
  (Permute(companions, index.data(), n), ...);
  if (two.Patterns == 2) {
    // Two levels of one bit pattern each: the sorted key is the one run of
    // each, written out rather than gathered.
    std::fill(key.begin(), key.begin() + two.LowCount, two.Low);
    std::fill(key.begin() + two.LowCount, key.end(), two.High);
  } else if (two.Patterns != 1) {
    Permute(key, index.data(), n);
  }
}

template <class... Companions>
void SortWithCompanions(TDynamicDoubleArray& key, Companions&... companions) {
  TScratch<int32_t> index;
  SortWithCompanions(index, key, companions...);
}

template <class T>
void DeleteAt(TDynArray<T>& a, int index) {
  const int n = a.Length();
  if (index < 0 || index >= n) throw EListError("Array index out of bounds (" + std::to_string(index) + ")");
  for (int i = index; i < n - 1; ++i) a[i] = a[i + 1];
  a.SetLength(n - 1);
}

// Idamax over the vector whose first element is x[first].
int IdamaxFrom(int first, int n, const TDynamicDoubleArray& x, int incx) {
  if (n < 1 || incx <= 0) return 0;
  if (n == 1) return 1;
  int best = 1;
  double largest = std::fabs(x[first]);
  for (int k = 2; k <= n; ++k) {
    const double v = std::fabs(x[first + (k - 1) * incx]);
    if (v > largest) {
      best = k;
      largest = v;
    }
  }
  return best;
}

// First element of the strided walk of a vector of n elements (1-based).
int StartOf(int n, int inc) { return inc < 0 ? (1 - n) * inc + 1 : 1; }

}  // namespace

void IndexSortDoubles(const TDynamicDoubleArray& key, TDynamicIntegerArray& index) {
  const int n = key.Length();
  index = TDynamicIntegerArray(n);
  if (n > 0) ShellOrder(key.data(), n, index.data());
}

void IndexSortDoubles(const double* key, int n, int32_t* index) {
  if (n > 0) ShellOrder(key, n, index);
}

void IndexSortDates(const TDynamicDateArray& key, TDynamicIntegerArray& index) { IndexSortDoubles(key, index); }

void SortDoubles(TDynamicDoubleArray& a) { SortValues(a); }

void SortIntegers(TDynamicIntegerArray& a) { SortValues(a); }

void SortDoublesWithDoubles(TDynamicDoubleArray& key, TDynamicDoubleArray& companion) {
  SortWithCompanions(key, companion);
}

void SortDoublesWithIntegers(TDynamicDoubleArray& key, TDynamicIntegerArray& companion) {
  SortWithCompanions(key, companion);
}

void SortDatesWithValues(TDynamicDateArray& dates, TDynamicDoubleArray& values) {
  SortDoublesWithDoubles(dates, values);
}

void SortDatesWithValuesAndCovariate(TDynamicDateArray& dates, TDynamicDoubleArray& values,
                                     TDynamicDoubleArray& covariate) {
  SortWithCompanions(dates, values, covariate);
}

void SortByKeyWithCompanions(TDynamicDoubleArray& key, TDynamicIntegerArray& a, TDynamicIntegerArray& b,
                             TDynamicIntegerArray& c, TDynamicDoubleArray& d, TDynamicIntegerArray& index) {
  TScratch<int32_t> order;
  SortWithCompanions(order, key, a, b, c, d);
  const int n = key.Length();
  if (index.Length() < n) index.SetLength(n);
  for (int i = 0; i < n; ++i) index[i] = order[i];
}

void SortDoublesWithSeries(TDynamicDoubleArray& key, TDynamicDoubleDoublearray& s1,
                           TDynamicDoubleDoublearray& s2) {
  const int n = key.Length();
  TScratch<int32_t> index(static_cast<size_t>(n));
  if (n > 0) ShellOrder(key.data(), n, index.data());
  for (int s = 0; s < s1.Length(); ++s) Permute(s1[s], index.data(), n);
  for (int s = 0; s < s2.Length(); ++s) Permute(s2[s], index.data(), n);
  Permute(key, index.data(), n);
}

void SortDatesWithSeries(TDynamicDateArray& dates, TDynamicDoubleDoublearray& m) { SortWithCompanions(dates, m); }

void SortStringList(TStringList& list, bool ascending) {
  const int count = list.Count();
  auto exchangeTexts = [&](int q) {
    const std::string t = list.Strings(q);
    list.SetString(q, list.Strings(q + 1));
    list.SetString(q + 1, t);
  };
  for (int p = 0; p <= count - 2; ++p)
    for (int q = 0; q <= count - p - 2; ++q) {
      const int cmp = list.Strings(q).compare(list.Strings(q + 1));
      if ((ascending && cmp > 0) || (!ascending && cmp < 0)) exchangeTexts(q);
    }
  for (int p = 0; p <= count - 2; ++p)
    for (int q = 0; q <= count - p - 2; ++q) {
      double first = 0, second = 0;
      if (!TryTextToFloat(list.Strings(q), first) || !TryTextToFloat(list.Strings(q + 1), second)) continue;
      if ((ascending && second < first) || (!ascending && second > first)) exchangeTexts(q);
    }
}

bool FindDuplicateDate(const TDynamicDateArray& dates, double& date) {
  for (int i = 1; i < dates.Length(); ++i)
    if (dates[i] == dates[i - 1]) {
      date = dates[i];
      return true;
    }
  return false;
}

void DeleteDate(TDynamicDateArray& dates, int index) { DeleteAt(dates, index); }

void DeleteDouble(TDynamicDoubleArray& values, int index) { DeleteAt(values, index); }

int Idamax(int n, const TDynamicDoubleArray& x, int incx) { return IdamaxFrom(1, n, x, incx); }

int IdamaxZeroBased(int n, const TDynamicDoubleArray& x, int incx) { return IdamaxFrom(0, n, x, incx); }

void Dswap(int n, TDynamicDoubleArray& x, int incx, TDynamicDoubleArray& y, int incy) {
  if (n <= 0) return;
  int ix = StartOf(n, incx), iy = StartOf(n, incy);
  for (int k = 0; k < n; ++k, ix += incx, iy += incy) std::swap(x.At1(ix), y.At1(iy));
}

void Dcopy(int n, const TDynamicDoubleArray& x, int incx, TDynamicDoubleArray& y, int incy) {
  if (n <= 0) return;
  int ix = StartOf(n, incx), iy = StartOf(n, incy);
  for (int k = 0; k < n; ++k, ix += incx, iy += incy) y.At1(iy) = x.At1(ix);
}

double Ddot(int n, const TDynamicDoubleArray& x, int incx, const TDynamicDoubleArray& y, int incy) {
  double sum = 0;
  if (n <= 0) return sum;
  if (incx == 1 && incy == 1) {
    const int m = n % 5;
    for (int i = 1; i <= m; ++i) sum = sum + x.At1(i) * y.At1(i);
    for (int i = m + 1; i <= n; i += 5)
      sum = sum + x.At1(i) * y.At1(i) + x.At1(i + 1) * y.At1(i + 1) + x.At1(i + 2) * y.At1(i + 2) +
            x.At1(i + 3) * y.At1(i + 3) + x.At1(i + 4) * y.At1(i + 4);
    return sum;
  }
  int ix = StartOf(n, incx), iy = StartOf(n, incy);
  for (int k = 0; k < n; ++k, ix += incx, iy += incy) sum = sum + x.At1(ix) * y.At1(iy);
  return sum;
}
