#pragma once
// The list of recently used files, most recent first, kept in the settings
// store under one key as the values "MRU1", "MRU2", ... (position 1 the most
// recent). Names compare without regard to letter case; a name added again
// moves to the top in its new spelling.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TRecentFiles {
public:
  // Called once after every change of the list.
  std::function<void()> OnChange;

  const std::vector<std::string>& Items() const { return Files; }
  unsigned MaxItems() const { return FMaxItems; }
  // 0 becomes 1 and values of 2^31 or more 2147483646; names beyond the new
  // count are dropped from the end.
  void SetMaxItems(uint64_t value);
  // Puts the name at the top (nothing for an empty name) and drops the
  // oldest names beyond MaxItems.
  void Add(const std::string& fileName);
  // True when the name was in the list and is gone.
  bool Remove(const std::string& fileName);

  // Replaces the list by the values MRU1 .. MRU<MaxItems> of key that exist
  // (missing numbers, blank names and a name already listed skipped); a key
  // that does not exist leaves the list.
  void Load(const std::string& key);
  // Deletes MRU1, MRU2, ... up to the first that does not exist, then
  // writes the list as MRU1 .. MRUn.
  void Save(const std::string& key) const;

  // A menu caption: the full name or its file-name part, with every "&"
  // doubled so that none is taken as an access key.
  static std::string Caption(const std::string& fileName, bool showFullPath);

private:
  std::vector<std::string> Files;
  unsigned FMaxItems = 4;
  void Changed();
};
