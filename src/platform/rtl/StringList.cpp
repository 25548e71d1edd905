/*
 * Keeps strings with attached object pointers in one vector and converts them to and from
 * line-ended text, streams and files. Adding goes through AddObject, which on a sorted list asks
 * Find for the place, while InsertObject puts an entry at a given index of an unsorted one.
 * CompareStrings decides order and equality for sorting, searching and name look-up, so the sorted
 * flag, CaseSensitive and the order of Items belong together. Loading runs from the stream through
 * SetText to Add, saving from Text back to the stream.
 */
#include "StringList.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "Exceptions.h"
#include "Streams.h"

// Compares lowered bytes up to the shorter length, then puts the shorter text first: "ab" against
// "ABC" gives -1.
int CompareText(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // tolower is defined only for unsigned char values and EOF, and a UTF-8 byte in a plain char
    // may be negative.
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string FoldCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TStringList::TStringList(bool ownsObjects) : OwnsObjects(ownsObjects) {}

TStringList::~TStringList() {
  if (OwnsObjects)
    for (auto& item : Items) delete item.Object;
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw EListError::IndexOutOfBounds(index);
}

void TStringList::FreeObject(TObject* object) {
  if (OwnsObjects) delete object;
}

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return Items[index].Text;
}

void TStringList::SetString(int index, const std::string& s) {
  CheckIndex(index);
  Items[index].Text = s;
}

TObject* TStringList::Objects(int index) const {
  CheckIndex(index);
  return Items[index].Object;
}

void TStringList::SetObject(int index, TObject* object) {
  CheckIndex(index);
  // Setting the object the entry already holds must not free it, since the entry goes on pointing
  // to it.
  if (Items[index].Object != object) FreeObject(Items[index].Object);
  Items[index].Object = object;
}

int TStringList::CompareStrings(const std::string& a, const std::string& b) const {
  if (CaseSensitive) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  return CompareText(a, b);
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, TObject* object) {
  int index = Count();
  if (IsSorted) {
    // Find sets index even when it returns false; it is then the place that keeps the order.
    if (Find(s, index)) {
      switch (Duplicates) {
        case TDuplicates::dupIgnore:
          // The list has taken over the object, so an owning list frees it along with the dropped
          // duplicate. The index returned is that of the first equal entry.
          FreeObject(object);
          return index;
        case TDuplicates::dupError:
          throw EListError("String list does not allow duplicates");
        case TDuplicates::dupAccept:
          // after the last equal entry, so equal strings keep adding order
          while (index < Count() && CompareStrings(Items[index].Text, s) == 0) ++index;
          break;
      }
    }
  }
  Items.insert(Items.begin() + index, Item{s, object});
  return index;
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
  // A caller's index could break the order that Find's binary search depends on.
  if (IsSorted) throw EListError("Operation not allowed on sorted list");
  // An index equal to Count() is allowed and appends.
  if (index < 0 || index > Count())
    throw EListError::IndexOutOfBounds(index);
  Items.insert(Items.begin() + index, Item{s, object});
}

void TStringList::AddStrings(const TStringList& other) {
  for (int i = 0; i < other.Count(); ++i) AddObject(other.Items[i].Text, other.Items[i].Object);
}

void TStringList::Assign(const TStringList& other) {
  // Clearing would empty the source as well if both were the same list.
  if (&other == this) return;
  Clear();
  AddStrings(other);
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  TObject* object = Items[index].Object;
  // The entry goes before its object is freed, so the object's destructor never sees a list that
  // still points to it.
  Items.erase(Items.begin() + index);
  FreeObject(object);
}

TObject* TStringList::Extract(int index) {
  CheckIndex(index);
  TObject* object = Items[index].Object;
  Items.erase(Items.begin() + index);
  return object;
}

void TStringList::Clear() {
  // The entries are moved out first, so the list is already empty while the objects' destructors
  // run.
  std::vector<Item> old;
  old.swap(Items);
  if (OwnsObjects)
    for (auto& item : old) delete item.Object;
}

void TStringList::Exchange(int a, int b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(Items[a], Items[b]);
}

// The target index counts after the removal, so the entry ends up exactly at it: moving 0 to 2 in
// A, B, C gives B, C, A.
void TStringList::Move(int from, int to) {
  if (from == to) return;
  CheckIndex(from);
  CheckIndex(to);
  Item item = Items[from];
  Items.erase(Items.begin() + from);
  Items.insert(Items.begin() + to, item);
}

int TStringList::IndexOf(const std::string& s) const {
  if (IsSorted) {
    int index = 0;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Items[i].Text, s) == 0) return i;
  return -1;
}

int TStringList::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (Items[i].Object == object) return i;
  return -1;
}

// Needs Items in CompareStrings order. In a, b, b, c a search for "b" hits index 1, goes on left,
// rejects "a" and ends with index 1; a search for "bb" ends with index 3, the place before "c".
bool TStringList::Find(const std::string& s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = CompareStrings(Items[mid].Text, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) found = true;  // keep going left to the first equal entry
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  std::stable_sort(Items.begin(), Items.end(), [this](const Item& a, const Item& b) {
    return CompareStrings(a.Text, b.Text) < 0;
  });
}

// Sorts positions rather than entries, because the callback looks entries up by index and Items
// must stay still until the last comparison. An order of 2, 0, 1 then puts the old entry 2 first.
// Only pointers are copied, so no object is freed.
void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
  std::vector<int> order(Items.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(Items.size());
  for (int i : order) sorted.push_back(Items[i]);
  Items.swap(sorted);
}

void TStringList::SetSorted(bool value) {
  // Sorts before the flag goes up, since Find and AddObject trust the order once it is set.
  if (value && !IsSorted) Sort();
  IsSorted = value;
}

std::string TStringList::Text() const {
  std::string out;
  for (const auto& item : Items) {
    out += item.Text;
    out += LineBreak;
  }
  return out;
}

// Each line passes through Add, so a sorted list reorders the lines and applies Duplicates to
// them. "a\r\n\nb" gives "a", "" and "b" on an unsorted list; a line end at the very end adds no
// empty entry.
void TStringList::SetText(const std::string& text) {
  Clear();
  size_t start = 0;
  const size_t n = text.size();
  while (start < n) {
    size_t end = start;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    Add(text.substr(start, end - start));
    if (end < n && text[end] == '\r') {
      ++end;
      if (end < n && text[end] == '\n') ++end;
    } else if (end < n) {
      ++end;  // LF
    }
    start = end;
  }
}

std::string TStringList::Names(int index) const {
  const std::string& s = Strings(index);
  const size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

int TStringList::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    const size_t eq = Items[i].Text.find('=');
    // Entries without "=" have no name and are passed over, even when the whole text equals the
    // name sought.
    if (eq != std::string::npos && CompareStrings(Items[i].Text.substr(0, eq), name) == 0) return i;
  }
  return -1;
}

// Splits at the first "=", so "a=b=c" has the value "b=c". A missing name and an empty value both
// give an empty string; IndexOfName tells them apart.
std::string TStringList::Values(const std::string& name) const {
  const int i = IndexOfName(name);
  return i < 0 ? std::string() : Items[i].Text.substr(Items[i].Text.find('=') + 1);
}

void TStringList::LoadFromStream(TStream& stream) {
  // Reads from the current position to the end, not from the start. The old entries go only in
  // SetText, so an exception while reading leaves them in place.
  std::string text(static_cast<size_t>(stream.Size() - stream.Position()), '\0');
  if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  SetText(text);
}

void TStringList::SaveToStream(TStream& stream) const {
  const std::string text = Text();
  if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStringList::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, TFileStream::fmOpenRead);
  LoadFromStream(stream);
}

void TStringList::SaveToFile(const std::string& fileName) const { WriteFileBytes(fileName, Text()); }
