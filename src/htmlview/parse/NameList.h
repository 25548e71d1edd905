#pragma once
// The document's list of ids and names: each name (compared without regard
// to letter case) stands for an object that knows the vertical position the
// view scrolls to for it. The last registration of a name wins.
#include <map>
#include <memory>
#include <string>

class TSectionList;

class TIDObject {
public:
  virtual ~TIDObject() = default;
  // Document Y to which the view scrolls for this name.
  virtual int AnchorY() = 0;
};

// A name known only by its position in the source (an ID attribute, the
// NAME of an anchor): its place is found through the laid-out document.
class TChPosObj : public TIDObject {
public:
  TChPosObj(TSectionList* document, int sourcePos) : Document(document), SourcePos(sourcePos) {}
  // The Y of the caret at the character that the source position maps to;
  // 0 when the document cannot place it.
  int AnchorY() override;
  TSectionList* Document;
  int SourcePos;
};

class TIDNameList {
public:
  explicit TIDNameList(TSectionList* document) : Document(document) {}
  // Registers object under name, replacing (and freeing, when it is a
  // position object) an earlier registration. The list does not own object.
  void AddObject(const std::string& name, TIDObject* object);
  // Registers a new position object, which the list owns.
  void AddPositionObject(const std::string& name, int sourcePos);
  // The object of a name, or null.
  TIDObject* Find(const std::string& name) const;
  // Drops every name registered for object (before the object goes).
  void RemoveObject(const TIDObject* object);
  int Count() const { return static_cast<int>(Names.size()); }
  void Clear();

private:
  struct TNoCase {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  struct TEntry {
    TIDObject* Object = nullptr;
    std::unique_ptr<TChPosObj> Owned;  // set when the list owns Object
  };
  TSectionList* Document;
  std::map<std::string, TEntry, TNoCase> Names;
};
