#pragma once
// The fonts of a text section's characters, as runs: each TFontObj covers
// the characters from its StartAt to the next run's start, with the metrics
// line layout needs, its sub- or superscript kind and, inside a link, the
// link's target and its four link styles.
#include <memory>
#include <string>
#include <vector>

#include "Attributes.h"
#include "CompactVector.h"
#include "StyleFonts.h"

class TFontObj {
public:
  // Takes the font and measures it.
  TFontObj(int startAt, const htmlview::TMyFont& font);
  // The print copy: the same start, script kind, target and font, in the
  // link's normal style when it is a link.
  std::unique_ptr<TFontObj> CreateCopy() const;

  bool ShowVisited = false, ShowHover = false;
  int LinkY = 0;
  bool Focused = false;
  int StartAt = 0;
  htmlview::TMyFont RunFont;
  std::unique_ptr<TFontInfoArray> LinkFonts;  // normal, visited, hover, visited and hover
  int LineFontHeight = 0, CharHeight = 0, MaxCharWidth = 0, SlantExtra = 0, FontDescent = 0;
  uint8_t ScriptKind = 0;  // 0 normal, 8 subscript, 9 superscript

  // The link the run belongs to: an empty target outside links. Runs
  // outside links hold no target of their own (most runs of a long report).
  const TUrlTarget& Target() const { return LinkTarget ? *LinkTarget : EmptyTarget(); }
  // The element's title, shown over the run; few runs have one.
  const std::string& HintText() const { return Hint ? *Hint : NoText(); }
  void SetHintText(const std::string& text);
  // The run's own target, made when missing; it stays at its address while
  // the run lives (the document's LinkRuns point at it).
  TUrlTarget& OwnTarget();
  void SetTarget(const TUrlTarget& target);

  void SwapFont(const htmlview::TMyFont& font);
  void EnsureLinkFonts();
  // The font of a style description: height -round(ppi * points / 72).
  void ApplyStyle(const ThtFontInfo& info);
  void ShowVisitedStyle(bool value);
  void ShowHoverStyle(bool value);
  // Hover style on this run and on its neighbours in runs of the same link.
  void SetLinkHover(const std::vector<TFontObj*>& runs, bool value);
  void UpdateMetrics();
  int HeightAndDescent(int& descent) const {
    descent = FontDescent;
    return LineFontHeight;
  }

private:
  std::unique_ptr<TUrlTarget> LinkTarget;
  std::unique_ptr<std::string> Hint;
  static const TUrlTarget& EmptyTarget();
  static const std::string& NoText();
  void ApplyLinkStyle();
};

class TFontList {
public:
  TCompactVector<std::unique_ptr<TFontObj>> Runs;  // ascending StartAt, the first at 0

  void Add(std::unique_ptr<TFontObj> run) { Runs.push_back(std::move(run)); }
  // The font of the last run starting at or before index (with the italic
  // overhang), null for an empty list.
  TFontObj* FontAt(int index, int& overhang) const;
  // Characters from index to the next run start after it; length - index
  // when no run follows.
  int RunLengthAt(int index, int length) const;
  TFontObj* RunAt(int index, int& runIndex) const;
  // After the character at index was deleted: later runs move down one;
  // of two runs that then start together the earlier goes (and leaves
  // linkRuns, when given).
  void DeleteChar(int index, std::vector<TFontObj*>* linkRuns);
};
