#pragma once
// The picture cache of a viewer: pictures by source name, kept while image
// objects use them and for CacheLimit further document loads after the
// last use. Shared by the document and its print copies.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ImageLoading.h"

// The cache key of a picture source: trimmed and upper-cased.
std::string PictureKey(const std::string& source);

struct TBitmapItem {
  TBitmapItem(std::shared_ptr<TPicture> picture, std::shared_ptr<TBitmap> mask, TImageTransparency kind)
      : TransparencyKind(kind), EntryPicture(std::move(picture)), EntryMask(std::move(mask)) {}
  int LoadsSinceUse = 0;  // document loads since the picture was last taken
  int UserCount = 0;      // image objects using it now
  TImageTransparency TransparencyKind = itNone;  // itNone when there is no mask
  std::shared_ptr<TPicture> EntryPicture;
  std::shared_ptr<TBitmap> EntryMask;
};

// Sorted by name; names are upper-cased and trimmed by the caller. The
// list owns its entries.
class TStringBitmapList {
public:
  // Every cache keeps the imaging layer running while it exists.
  TStringBitmapList();
  ~TStringBitmapList();
  TStringBitmapList(const TStringBitmapList&) = delete;
  TStringBitmapList& operator=(const TStringBitmapList&) = delete;
  int CacheLimit = 4;

  int Count() const { return static_cast<int>(Entries.size()); }
  const std::string& Name(int index) const { return Entries[index].first; }
  TBitmapItem& Item(int index) { return *Entries[index].second; }
  // The index of name, or -1.
  int IndexOf(const std::string& name) const;
  // Adds the entry with one user; -1 (the item handed back untouched in
  // item) when the name is already there.
  int AddObject(const std::string& name, std::unique_ptr<TBitmapItem>& item);
  // Takes the picture of entry index: one more user, not aged.
  std::shared_ptr<TPicture> TakePicture(int index);
  // One user fewer (nothing when the name is not cached).
  void ReleasePicture(const std::string& name);
  // At every document load: every entry ages by one load; an unused entry
  // older than CacheLimit goes.
  void AgeEntries();
  // Unused entries older than n go; then CacheLimit := n.
  void SetCacheLimit(int n);
  void Clear() { Entries.clear(); }

private:
  std::vector<std::pair<std::string, std::unique_ptr<TBitmapItem>>> Entries;
  void DropOlderThan(int limit);
};
