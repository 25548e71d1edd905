#pragma once
// A run of inline content: the text of one paragraph-like stretch between
// block boundaries with its font runs, links and line-break characters.
// The element parser fills it (AppendToken, StartFontRun, SetLink, ...)
// and finishes it when it adds it to its cell; layout breaks it into lines
// against the cell's IndentManager, aligns and justifies them; painting
// draws them run by run through TCanvas.
//
// Text holds, besides ordinary characters, three placeholders that take one
// cursor position each: 2 a form control, 4 an image or panel, 8 a forced
// line break. BreakTable has one letter per character plus one at the end:
// 'y' a line may break here, 'n' it may not (NOBR, preformatted text), 's' a
// soft hyphen followed the character (a line may end after it and then shows
// a hyphen), 'a' a line may end after the character (WBR).
//
// A finished section ends with one space more than it shows (its last cursor
// position), unless its text is a single break character or empty.
#include <memory>
#include <string>
#include <vector>

#include "CompactVector.h"
#include "FontRuns.h"
#include "ImageObj.h"
#include "Sections.h"

class TProperties;
class TokenObj;
class TCellBasic;
class ThtmlForm;
class TPanelObj;

inline constexpr char16_t ControlChar = 2;  // a form control's place
inline constexpr char16_t ImageChar = 4;    // an image's or a panel's place
inline constexpr char16_t BreakChar = 8;    // a forced line break
inline constexpr char16_t SoftHyphen = 0xAD;

// Where the source positions of a finished section stop running
// consecutively: character Index came from source position Pos.
struct IndexObj {
  int Index = 0;
  int Pos = 0;
};

// The places where the source positions of a finished section stop
// running consecutively, in character order. Most sections have one, which
// the map keeps in itself; from two on they lie in a list.
class TSourceMap {
public:
  bool empty() const { return More.empty() && Single.Index < 0; }
  size_t size() const { return More.empty() ? (Single.Index < 0 ? 0 : 1) : More.size(); }
  const IndexObj* begin() const { return More.empty() ? &Single : More.begin(); }
  const IndexObj* end() const { return begin() + size(); }
  const IndexObj& operator[](size_t i) const { return begin()[i]; }
  void clear() {
    Single = {-1, 0};
    More.clear();
  }
  // index >= 0, after the last entry's.
  void push_back(const IndexObj& entry) {
    if (!More.empty()) {
      More.push_back(entry);
    } else if (Single.Index < 0) {
      Single = entry;
    } else {
      More.push_back(Single);
      More.push_back(entry);
      Single = {-1, 0};
    }
  }

private:
  IndexObj Single{-1, 0};  // Index -1: none, or the entries are in More
  TCompactVector<IndexObj> More;
};

// One laid-out line.
struct LineRec {
  int FirstChar = 0;     // index into Text of the line's first character
  int AboveSpace = 0;    // room above the text (half the leading)
  int BelowSpace = 0;    // room below the text
  int TextHeight = 0;    // the tallest font on the line; 0 for a line without text
  int PaintHeight = 0;   // the full height, with floating pictures that start here
  int Count = 0;         // characters on the line
  int LineDescent = 0;   // the deepest font descent on the line
  int StartOffset = 0;   // X of the first character relative to the section's X
  int PaintedX = 0;      // canvas X of the line start at the last paint
  int UsableWidth = 0;   // right limit minus left limit (with the first-line indent)
  int TextTop = 0;       // document Y of the text's top at the last paint
  int GapCount = 0;      // justified line: spaces that share GapPixels
  int GapPixels = 0;
  bool Hyphen = false;   // ends at a soft hyphen and shows "-"
  int Height() const { return AboveSpace + TextHeight + BelowSpace; }
};

class TSection : public TSectionBase {
public:
  // A new section of document inside ownerCell. The first font run comes
  // from properties (with the element's title); when linkTarget has a URL
  // the run is a link run. attributes (may be null) give CLEAR and an id,
  // which is registered in the document's NameTable. firstInBlock: the
  // section starts a block, so text-indent applies to its first line.
  TSection(TSectionList* document, bool firstInBlock, TCellBasic* ownerCell, const TUrlTarget* linkTarget,
           TProperties& properties, TAttributeList* attributes);
  // The print copy.
  TSection(TSectionList* document, const TSection& source);
  ~TSection() override;

  // (The fields are ordered so that the small ones share words: a long
  // report holds a hundred thousand sections. What few sections have,
  // pictures and controls, lies apart.)
  int OrdinalNumber = 0;     // among the document's non-empty sections
  WideString Text;
  std::string BreakTable;
  TCompactVector<int> SourcePositions;  // per character while filling; empty once finished
  TFontList FontRuns;
  TSourceMap SourceMap;
  std::vector<LineRec> LineList;
  // The inline and floating images, by character index; an empty list
  // when there are none.
  const TImageObjList& Pictures() const { return Extras ? Extras->Pictures : NoPictures(); }
  // The form controls, by character index (owned by their forms; a print
  // copy shares them).
  const TCompactVector<TFormControlObj*>& Controls() const { return Extras ? Extras->Controls : NoControls(); }
  TFormControlObj* ControlAt(int index) const;
  int LastProgressPass = 0;  // the layout pass that last reported progress
  int LeadingHeight = -1;  // line-height in pixels, -1 when normal
  int MinWidthCache = 0, MaxWidthCache = 0;
  int TextIndent = 0;         // first line only
  int TextIndentPercent = 0;  // a percentage text-indent (at most 90), else 0
  uint8_t TextAlign = 1;   // 1 left, 2 center, 3 right, 4 justify
  uint8_t ClearBreak = 0;  // 0 none, 1 left, 2 right, 3 both
  bool HoldsAnchor = false;
  bool WrapAnywhere = false;  // word-wrap: break-word
  bool Finished = false;      // FinishText has run

private:
  // Text-transform and small-caps of the text being added.
  uint8_t CurrentTransform = 0;
  bool SmallCaps = false;

public:

  virtual bool Preformatted() const { return false; }

  // Filling. A character or a token's characters with their source
  // positions; noBreak: inside NOBR (no line may break between them).
  virtual void AppendChar(char16_t ch, int sourcePos, bool noBreak = false);
  virtual void AppendToken(const TokenObj& token, bool noBreak = false);
  // Cleans the collected text (leading, doubled and break-side spaces, soft
  // hyphens), adds the closing space, builds the source map and numbers the
  // section; endPos is the closing space's source position.
  virtual void FinishText(int endPos);
  // A font run from properties starts at the current length (or replaces
  // the last run's font when that run starts there); it keeps the previous
  // run's link.
  void StartFontRun(TProperties& properties);
  // The start (symbol sym::A) or end (sym::AEnd) of a link: as
  // StartFontRun, and the run takes a copy of linkTarget; at the start it
  // gets the link fonts and joins the document's LinkRuns.
  void SetLink(THtmlSymbol symbol, TProperties& properties, const TUrlTarget& linkTarget);
  // A line may end after the last character (WBR).
  void AllowBreakHere();
  // An IMG element at the current length: its object (which the caller
  // gives the element's style) and its placeholder character.
  TImageObj* InsertImage(TAttributeList& attributes, TCellBasic* ownerCell, int sourcePos);
  // A PANEL element at the current length: its object (which the caller
  // gives the element's style) and its placeholder character. AddPanel
  // places a panel made beforehand (an OBJECT its host took).
  TPanelObj* InsertPanel(const TAttributeList& attributes, int sourcePos);
  TPanelObj* AddPanel(std::unique_ptr<TPanelObj> panel, int sourcePos);
  // An INPUT, SELECT or TEXTAREA at the current length: its control(s)
  // (which take the element's style) and their placeholders: 2 for each
  // control, 4 for an image input (its picture), none for a hidden field.
  // Answers the first control (null when none was made).
  TFormControlObj* InsertControl(uint8_t symbol, TProperties& properties, int sourcePos, TCellBasic* ownerCell,
                                 TAttributeList& attributes, ThtmlForm*& currentForm);
  // Removes the section's runs from the document's LinkRuns and the
  // section from its NameTable (before an empty section is freed).
  void Unlink();

  // The section protocol.
  std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const override;
  void CopyToBuffer() override;
  int Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
             int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) override;
  int Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY) override;
  unsigned HitLink(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& target, TFormControlObj*& control,
                   std::string& title) override;
  bool HitImage(int x, int y, TImageObj*& image, int& imageX, int& imageY) override;
  int CursorAt(TCanvas& canvas, int x, int y, int& caretX, int& caretY, int& caretHeight, bool& inText) override;
  int FindText(int from, const WideString& text, bool matchCase) override;
  int FindTextBack(int from, const WideString& text, bool matchCase) override;
  int SourcePosOf(int index) override;
  int IndexOfSourcePos(int sourcePos, bool previous) override;
  bool CaretPoint(TCanvas* canvas, int index, int& x, int& y) override;
  bool CharAt(int index, char16_t& ch, TSectionBase*& owner) override;
  void MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth) override;
  bool WidthsAreFixed() const override { return Pictures().Count() == 0 && Controls().empty(); }
  // Finishes raw text; true (after Unlink) for an empty section that is to
  // be dropped: not preformatted, no characters, no anchor, no clearing.
  bool FinishForList(int endPos) override;

protected:
  // The common last step of finishing: length, final break letter, source
  // map, ordinal number.
  void CompleteFinish();
  // Removes the characters marked in drop, keeping the break table, source
  // positions and font runs in step.
  void RemoveChars(const std::vector<bool>& drop);
  // Width of count characters from start (font runs, letter spacing),
  // inline images with their spaces; floating images and break characters
  // take no room.
  int TextWidth(TCanvas& canvas, int start, int count) const;
  // The widest and the narrowest widths of the text alone.
  void TextWidths(TCanvas& canvas, int& minWidth, int& maxWidth);
  // What fitting lines finds out during one layout: the floating images
  // placed at the start of the line being fitted, the last answer (text
  // alone may reuse it) and the next forced break.
  struct TLineFit {
    int PictureHeight = 0;
    int Start = -1, Y = 0, Count = 0, Result = 0, Left = 0, Right = 0;
    int BreakScan = -1;  // at or after the last line start
  };
  // Characters from start that fit at document Y (the line-fitting step).
  int FitChars(TCanvas& canvas, TLineFit& state, int start, int y, int count, bool firstLine, IndentManager& indents);
  // Adds a line of count characters from start at y; returns its height.
  int FinishLine(TCanvas& canvas, const TLineFit& state, int start, int count, int x, int y, bool firstLine,
                 bool lastLine, IndentManager& indents);
  int ClearOffset(const IndentManager& indents, int y) const;
  // Number of characters of the line that fit in width pixels from its
  // start, with the line's justification.
  int CharsInWidth(TCanvas& canvas, const LineRec& line, int width) const;
  // Width of the first count characters of line, with its justification.
  int LineWidthTo(TCanvas& canvas, const LineRec& line, int count) const;
  int LineIndexOf(int index) const;
  void PaintLine(TCanvas& canvas, LineRec& line, int x, int baseline, IndentManager& indents);
  // A control at canvas x on the line: its window moved there and shown,
  // or on paper drawn there.
  void PaintControl(TCanvas& canvas, TFormControlObj& control, int x, const LineRec& line, int baseline);
  // The borders of inline elements (bordered spans, links) on the line,
  // under its text.
  void PaintInlineBorders(TCanvas& canvas, const LineRec& line);
  bool IsLinkRun(const TFontObj& run) const { return !run.Target().Url.empty(); }
  // The font run of character index (by binary search: long paragraphs have
  // thousands of runs) and the first character after that run.
  int RunIndexAt(int index) const;
  int RunEndAt(int index) const;

private:
  // The font and link state the next characters take.
  std::unique_ptr<TFontObj> MakeRun(TProperties& properties, int startAt);
  void AddRun(std::unique_ptr<TFontObj> run);
  // Takes a link run out of the document's LinkRuns.
  void Delist(TFontObj& run);
  void MakeLinkRun(TFontObj& run, TProperties& properties);
  // Text-transform and small-caps of the properties in force.
  void ReadRunProperties(TProperties& properties);
  // Floating images placed by the last layout, at their X inside the
  // cell's line area and their document Y.
  struct TFloatSpot {
    TFloatingObj* Obj;
    int Indent, Y;
  };
  bool Placed(const TFloatingObj* obj) const;
  void PlaceFloat(TFloatingObj& obj, int y, IndentManager& indents);

  // What few sections have: pictures, controls, the small-caps font.
  struct TExtras {
    TExtras() = default;
    TExtras(TSectionList* document, const TExtras& source);  // the print copy's
    TImageObjList Pictures;
    TCompactVector<TFormControlObj*> Controls;
    TCompactVector<TFloatSpot> FloatSpots;
    std::unique_ptr<htmlview::TMyFont> SmallCapsFont;
  };
  std::unique_ptr<TExtras> Extras;  // null while the section has none of it
  TExtras& OwnExtras();
  static const TImageObjList& NoPictures();
  static const TCompactVector<TFormControlObj*>& NoControls();
};
