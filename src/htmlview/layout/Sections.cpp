/*
 * Gives sections their default behaviour and lets a list of sections act as one. A plain section
 * takes FlowHeight pixels at the given y, misses hit tests and answers -1 or false to searches, so
 * a derived section overrides just what it supports. TCellBasic stacks its sections downwards in
 * LayoutContent and passes later questions along the list until one of them answers. Hit tests
 * compare y with FlowTop and PaintBottom, which Layout sets, so layout has to come first. Text
 * positions come from the shared cursor that runs through the sections during layout.
 */
#include "Sections.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "Attributes.h"
#include "SectionList.h"

// Copies just FlowHeight and StackOrder from the source. Positions start from their defaults, with
// AnchorTop at NotLaidOut, so a copy must be laid out in its new document before its coordinates
// mean anything.
TSectionBase::TSectionBase(TSectionList* document, const TSectionBase& source)
    : Document(document), FlowHeight(source.FlowHeight), StackOrder(source.StackOrder) {}

std::unique_ptr<TSectionBase> TSectionBase::CreateCopy(TSectionList* document) const {
  return std::make_unique<TSectionBase>(document, *this);
}

int TSectionBase::Layout(TCanvas&, int, int y, int, int, int, int, int, IndentManager&, int& neededWidth,
                         int& cursor) {
  StartIndex = cursor;
  PaintHeight = FlowHeight;
  neededWidth = 0;
  AnchorTop = FlowTop = LayoutTop = y;
  FlowBottom = y + FlowHeight;
  PaintBottom = y + PaintHeight;
  return FlowHeight;
}

int TSectionBase::Paint(TCanvas&, const TRect&, IndentManager&, int, int, int) { return LayoutTop + FlowHeight; }

unsigned TSectionBase::HitLink(TCanvas&, int, int, std::unique_ptr<TUrlTarget>&, TFormControlObj*&, std::string&) {
  return 0;
}

bool TSectionBase::HitImage(int, int, TImageObj*&, int&, int&) { return false; }

int TSectionBase::CursorAt(TCanvas&, int, int, int&, int&, int&, bool&) { return -1; }
int TSectionBase::FindText(int, const WideString&, bool) { return -1; }
int TSectionBase::FindTextBack(int, const WideString&, bool) { return -1; }
int TSectionBase::SourcePosOf(int) { return -1; }
int TSectionBase::IndexOfSourcePos(int, bool) { return -1; }
bool TSectionBase::CaretPoint(TCanvas*, int, int&, int&) { return false; }
bool TSectionBase::CharAt(int, char16_t&, TSectionBase*&) { return false; }

void TSectionBase::MeasureWidths(TCanvas&, int& minWidth, int& maxWidth) {
  minWidth = 0;
  maxWidth = 0;
}

void TSectionBase::RegisterPosition() {
  if (Document) Document->PositionTable.push_back(this);
}

bool TSectionBase::FinishForList(int) { return false; }

TTagName& TTagName::operator=(const std::string& name) {
  static std::mutex lock;
  static std::set<std::string> names;
  const std::lock_guard<std::mutex> hold(lock);
  // A std::set keeps its nodes in place, so this pointer stays valid through later inserts. Equal
  // names end up sharing one string.
  Name = &*names.insert(name).first;
  return *this;
}

const std::string& TTagName::Text() const {
  static const std::string none;
  return Name ? *Name : none;
}

// Sections are copied deeply through CreateCopy. Indents and HostBlock stay null and must be set
// again: LayoutContent and PaintContent dereference Indents for their sections without a test.
TCellBasic::TCellBasic(TSectionList* document, const TCellBasic& source) : Document(document), HostTag(source.HostTag) {
  for (const auto& s : source.Sections) Sections.push_back(s->CreateCopy(document));
}

void TCellBasic::Add(std::unique_ptr<TSectionBase> section, int endPos) {
  if (!section) return;
  if (section->FinishForList(endPos)) return;  // an empty run of text is dropped
  section->Document = Document;
  Sections.push_back(std::move(section));
}

bool TCellBasic::DropLastBottomMargin() {
  for (auto it = Sections.rbegin(); it != Sections.rend(); ++it) {
    // An answer of -1 passes the question to the section before; the first 0 or 1 from the end
    // settles it. Answers of -1 then 0 give false, and earlier sections are not asked.
    int r = (*it)->DropLastBottomMargin();
    if (r >= 0) return r == 1;
  }
  return false;
}

int TCellBasic::LayoutContent(TCanvas& canvas, int y, int width, int availHeight, int blockHeight,
                              int& neededWidth, int& cursor) {
  StartY = y;
  StartIndex = cursor;
  int height = 0;
  neededWidth = 0;
  for (auto& s : Sections) {
    int needed = 0;
    // With y 100 and sections returning 20 and 30, the second is laid out at 120 and the result is
    // 50. The needed width is the widest need, not a sum, because sections stack vertically.
    height += s->Layout(canvas, 0, y + height, 0, 0, width, availHeight, blockHeight, *Indents, needed, cursor);
    neededWidth = std::max(neededWidth, needed);
  }
  Length = cursor - StartIndex;
  return height;
}

void TCellBasic::MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth) {
  minWidth = 0;
  maxWidth = 0;
  for (auto& s : Sections) {
    int mn = 0, mx = 0;
    s->MeasureWidths(canvas, mn, mx);
    minWidth = std::max(minWidth, mn);
    maxWidth = std::max(maxWidth, mx);
  }
}

int TCellBasic::PaintContent(TCanvas& canvas, const TRect& clip, int, int x, int y, int originX, int originY) {
  int result = y;
  // The result is the bottom of the last section; an empty list returns y unchanged.
  for (auto& s : Sections) result = s->Paint(canvas, clip, *Indents, x, originX, originY);
  return result;
}

unsigned TCellBasic::HitLink(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& target,
                             TFormControlObj*& control, std::string& title) {
  // Cleared first so that a miss does not leave the caller with a target or control from an
  // earlier call.
  target.reset();
  control = nullptr;
  for (auto& s : Sections)
    if (Covers(*s, y))
      if (unsigned r = s->HitLink(canvas, x, y, target, control, title)) return r;
  return 0;
}

bool TCellBasic::HitImage(int x, int y, TImageObj*& image, int& imageX, int& imageY) {
  for (auto& s : Sections)
    if (Covers(*s, y) && s->HitImage(x, y, image, imageX, imageY)) return true;
  return false;
}

int TCellBasic::CursorAt(TCanvas& canvas, int x, int y, int& caretX, int& caretY, int& caretHeight, bool& inText) {
  for (auto& s : Sections)
    if (Covers(*s, y)) {
      int r = s->CursorAt(canvas, x, y, caretX, caretY, caretHeight, inText);
      if (r >= 0) return r;
    }
  return -1;
}

int TCellBasic::FindText(int from, const WideString& text, bool matchCase) {
  for (auto& s : Sections) {
    int r = s->FindText(from, text, matchCase);
    if (r >= 0) return r;
  }
  return -1;
}

int TCellBasic::FindTextBack(int from, const WideString& text, bool matchCase) {
  for (auto it = Sections.rbegin(); it != Sections.rend(); ++it) {
    int r = (*it)->FindTextBack(from, text, matchCase);
    if (r >= 0) return r;
  }
  return -1;
}

int TCellBasic::SourcePosOf(int index) {
  for (auto& s : Sections) {
    int r = s->SourcePosOf(index);
    if (r >= 0) return r;
  }
  return -1;
}

int TCellBasic::IndexOfSourcePos(int sourcePos, bool previous) {
  if (previous) {
    for (auto it = Sections.rbegin(); it != Sections.rend(); ++it) {
      int r = (*it)->IndexOfSourcePos(sourcePos, previous);
      if (r >= 0) return r;
    }
    return -1;
  }
  for (auto& s : Sections) {
    int r = s->IndexOfSourcePos(sourcePos, previous);
    if (r >= 0) return r;
  }
  return -1;
}

bool TCellBasic::CaretPoint(TCanvas* canvas, int index, int& x, int& y) {
  for (auto& s : Sections)
    if (s->CaretPoint(canvas, index, x, y)) return true;
  return false;
}

bool TCellBasic::CharAt(int index, char16_t& ch, TSectionBase*& owner) {
  if (index < StartIndex || index > StartIndex + Length) return false;
  for (auto& s : Sections)
    if (s->CharAt(index, ch, owner)) return true;
  return false;
}

void TCellBasic::RegisterPosition() {
  for (auto& s : Sections) s->RegisterPosition();
}

void TCellBasic::CopyToBuffer() {
  if (!Document || Document->SelFirst >= Document->SelEnd) return;
  for (auto& s : Sections) {
    // Stopping here relies on StartIndex rising through the list. For a selection from 10 to 20, a
    // section at 5 with Length 5 ends at 10 and is skipped, and one starting at 20 ends the walk.
    if (s->StartIndex >= Document->SelEnd) break;
    if (s->StartIndex + s->Length > Document->SelFirst) s->CopyToBuffer();
  }
}
