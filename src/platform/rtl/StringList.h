#pragma once
// An ordered list of UTF-8 strings, each with an optional attached object.
//
// Ownership: when OwnsObjects is set, the list frees an entry's object when
// the entry is deleted, the list is cleared or the list is destroyed;
// otherwise the objects belong to the caller. SetObject on an owning list
// frees the object it replaces.
//
// A sorted list keeps its entries in Compare order and Add inserts in place;
// Duplicates then says what adding an equal string does. Sorting is stable,
// so equal strings keep the order in which they were added on every machine.
#include <functional>
#include <string>
#include <vector>

#include "Object.h"

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStream;

class TStringList {
public:
  explicit TStringList(bool ownsObjects = false);
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;
  virtual ~TStringList();

  int Count() const { return static_cast<int>(Items.size()); }
  bool Empty() const { return Items.empty(); }

  // Index errors throw EListError.
  const std::string& Strings(int index) const;
  const std::string& operator[](int index) const { return Strings(index); }
  void SetString(int index, const std::string& s);
  TObject* Objects(int index) const;
  void SetObject(int index, TObject* object);

  int Add(const std::string& s);
  int AddObject(const std::string& s, TObject* object);
  void Insert(int index, const std::string& s);
  void InsertObject(int index, const std::string& s, TObject* object);
  void Append(const std::string& s) { Add(s); }
  void AddStrings(const TStringList& other);  // copies strings and object pointers
  void Assign(const TStringList& other);      // Clear, then AddStrings
  void Delete(int index);
  // Removes the entry without freeing its object; returns the object.
  TObject* Extract(int index);
  virtual void Clear();
  void Exchange(int a, int b);
  void Move(int from, int to);

  int IndexOf(const std::string& s) const;
  int IndexOfObject(const TObject* object) const;
  // Binary search of a sorted list: true when found; Index is the position
  // of the match or where s would be inserted.
  bool Find(const std::string& s, int& index) const;

  void Sort();
  // Compare returns <0, 0, >0; the sort is stable.
  void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);
  bool Sorted() const { return IsSorted; }
  void SetSorted(bool value);
  TDuplicates Duplicates = TDuplicates::dupIgnore;
  bool CaseSensitive = false;
  bool OwnsObjects;

  // Lines joined by LineBreak (CR LF, as the program's files expect), each
  // line followed by one. SetText accepts CR LF, LF or CR line ends.
  std::string LineBreak = "\r\n";
  std::string Text() const;
  void SetText(const std::string& text);
  // "name=value" entries.
  std::string Names(int index) const;
  std::string Values(const std::string& name) const;
  int IndexOfName(const std::string& name) const;

  void LoadFromFile(const std::string& fileName);  // throws EStreamError
  void SaveToFile(const std::string& fileName) const;
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

  int CompareStrings(const std::string& a, const std::string& b) const;

private:
  struct Item {
    std::string Text;
    TObject* Object = nullptr;
  };
  std::vector<Item> Items;
  bool IsSorted = false;
  void CheckIndex(int index) const;
  void FreeObject(TObject* object);
};

// Case-insensitive comparison of ASCII letters; other bytes compare as is.
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);
// The text with its ASCII letters lowered: two texts are SameText exactly
// when their folds are equal, so a fold can key a hash look-up.
std::string FoldCase(std::string text);
