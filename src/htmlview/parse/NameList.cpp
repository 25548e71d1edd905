/*
 * Maps names to the objects that know their scroll position. A name known only by its source
 * position is turned into a Y through the document at each call, so the answer follows the current
 * layout.
 */
#include "NameList.h"

#include <strings.h>

#include "SectionList.h"

bool TIDNameList::TNoCase::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

int TChPosObj::AnchorY() {
  if (!Document) return 0;
  int x = 0, y = 0;
  int index = Document->SourceToIndex(SourcePos, false);
  return Document->CaretPoint(nullptr, index, x, y) ? y : 0;
}

void TIDNameList::AddObject(const std::string& name, TIDObject* object) {
  Names.erase(name);  // frees an earlier position object of the name
  Names[name].Object = object;
}

void TIDNameList::AddPositionObject(const std::string& name, int sourcePos) {
  auto obj = std::make_unique<TChPosObj>(Document, sourcePos);
  // Taken before the move below empties obj; the entry keeps both pointers, and RemoveObject
  // compares with this one.
  TIDObject* raw = obj.get();
  Names.erase(name);
  TEntry& e = Names[name];
  e.Object = raw;
  e.Owned = std::move(obj);
}

TIDObject* TIDNameList::Find(const std::string& name) const {
  auto it = Names.find(name);
  return it == Names.end() ? nullptr : it->second.Object;
}

void TIDNameList::RemoveObject(const TIDObject* object) {
  std::erase_if(Names, [object](const auto& entry) { return entry.second.Object == object; });
}

void TIDNameList::Clear() { Names.clear(); }
