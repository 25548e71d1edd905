#pragma once
// TInterned<T>: a counted reference to a value that every holder of an
// equal value shares. A long report holds a hundred thousand text runs and
// table cells, and only a few dozen different fonts and cell boxes: each
// keeps one pointer where it kept a copy.
//
// A shared value never changes. A holder that wants another value takes
// another reference (copy, change, intern again); the value nobody refers
// to any more is freed with its last reference, so nothing can go stale.
//
// T needs operator== and a member `size_t Hash() const` that equal values
// answer alike. The default value's record is never freed. The table of values is per T and is used by the
// user-interface thread only, like the documents that hold the references.
#include <cstddef>
#include <functional>
#include <unordered_set>
#include <utility>

// One step of the values' hashes: h with v mixed in.
inline size_t HashMix(size_t h, long long v) {
  return (h ^ std::hash<long long>()(v)) * 1099511628211ull;
}

template <class T>
class TInterned {
public:
  // The shared default value. Its record lives as long as the program, so
  // that a new holder, which mostly takes another value at once, neither
  // looks it up nor makes it and frees it again.
  TInterned() : Record(DefaultRecord()) { ++Record->Uses; }
  // The shared value equal to value, made when there is none yet.
  explicit TInterned(const T& value) {
    TRecord probe{value, value.Hash(), 0};
    TTable& table = Table();
    auto it = table.find(&probe);
    if (it == table.end()) it = table.insert(new TRecord(std::move(probe))).first;
    Record = *it;
    ++Record->Uses;
  }
  TInterned(const TInterned& other) noexcept : Record(other.Record) { ++Record->Uses; }
  TInterned& operator=(const TInterned& other) noexcept {
    TRecord* old = Record;
    Record = other.Record;
    ++Record->Uses;
    Release(old);
    return *this;
  }
  ~TInterned() { Release(Record); }

  const T& operator*() const { return Record->Value; }
  const T* operator->() const { return &Record->Value; }
  bool SameAs(const TInterned& other) const { return Record == other.Record; }
  // The number of distinct values alive (for tests).
  static size_t Count() { return Table().size(); }

private:
  struct TRecord {
    T Value;
    size_t Hash = 0;
    unsigned Uses = 0;
  };
  struct TRecordHash {
    size_t operator()(const TRecord* r) const { return r->Hash; }
  };
  struct TRecordEqual {
    bool operator()(const TRecord* a, const TRecord* b) const { return a->Hash == b->Hash && a->Value == b->Value; }
  };
  using TTable = std::unordered_set<TRecord*, TRecordHash, TRecordEqual>;

  // Never destroyed: holders in static objects may let go of their values
  // late.
  static TTable& Table() {
    static TTable* table = new TTable;
    return *table;
  }
  static TRecord* DefaultRecord() {
    static TRecord* const record = [] {
      TInterned value{T{}};
      ++value.Record->Uses;  // the program's own use, never given back
      return value.Record;
    }();
    return record;
  }
  static void Release(TRecord* record) noexcept {
    if (--record->Uses == 0) {
      Table().erase(record);
      delete record;
    }
  }

  TRecord* Record;
};
