/*
 * Keeps decoded pictures in a vector sorted by key, so that lookups and insertions use a binary
 * search. Each entry carries a user count and an age in document loads; taking a picture raises
 * the first and resets the second, and an entry goes by age only when nobody uses it. Every
 * TakePicture() or successful AddObject() needs one ReleasePicture() later, or the entry stays
 * until Clear() or the end of the cache.
 */
#include "ImageCache.h"

#include <algorithm>
#include <cctype>

#include "GpImaging.h"

std::string PictureKey(const std::string& source) {
  size_t b = 0, e = source.size();
  while (b < e && static_cast<unsigned char>(source[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(source[e - 1]) <= ' ') --e;
  std::string key = source.substr(b, e - b);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

int TStringBitmapList::IndexOf(const std::string& name) const {
  auto it = std::lower_bound(Entries.begin(), Entries.end(), name,
                             [](const auto& entry, const std::string& key) { return entry.first < key; });
  return it != Entries.end() && it->first == name ? static_cast<int>(it - Entries.begin()) : -1;
}

int TStringBitmapList::AddObject(const std::string& name, std::unique_ptr<TBitmapItem>& item) {
  if (!item) return -1;
  auto it = std::lower_bound(Entries.begin(), Entries.end(), name,
                             [](const auto& entry, const std::string& key) { return entry.first < key; });
  if (it != Entries.end() && it->first == name) return -1;
  ++item->UserCount;
  // Ownership moves into the list here, so the caller's item is empty after success.
  it = Entries.emplace(it, name, std::move(item));
  return static_cast<int>(it - Entries.begin());
}

std::shared_ptr<TPicture> TStringBitmapList::TakePicture(int index) {
  TBitmapItem& item = *Entries.at(index).second;
  item.LoadsSinceUse = 0;
  ++item.UserCount;
  return item.EntryPicture;
}

void TStringBitmapList::ReleasePicture(const std::string& name) {
  const int i = IndexOf(name);
  if (i >= 0) --Entries[i].second->UserCount;
}

void TStringBitmapList::DropOlderThan(int limit) {
  // Runs backwards because erasing shifts the entries behind i.
  for (int i = Count() - 1; i >= 0; --i) {
    const TBitmapItem& item = *Entries[i].second;
    // With a limit of 4, an unused entry survives four loads and goes at the fifth, when
    // LoadsSinceUse is 5.
    if (item.LoadsSinceUse > limit && item.UserCount <= 0) Entries.erase(Entries.begin() + i);
  }
}

void TStringBitmapList::AgeEntries() {
  for (auto& entry : Entries) ++entry.second->LoadsSinceUse;
  DropOlderThan(CacheLimit);
}

void TStringBitmapList::SetCacheLimit(int n) {
  DropOlderThan(n);
  CacheLimit = n;
}

TStringBitmapList::TStringBitmapList() { StartGdiPlus(); }
TStringBitmapList::~TStringBitmapList() { StopGdiPlus(); }
