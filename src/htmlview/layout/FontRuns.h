#pragma once
// The fonts of a text section's characters, as runs: each TFontObj covers
// the characters from its StartAt to the next run's start, with the metrics
// line layout needs, its sub- or superscript kind and, inside a link, the
// link's target and its four link styles.
//
// A run's font and metrics live in a TRunFace that every run with the same
// measured font shares: a long report holds a hundred thousand runs and a
// few dozen fonts. Faces are made and shared on the user-interface thread
// only, like the measurer that measures them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Attributes.h"
#include "CompactVector.h"
#include "Interned.h"
#include "StyleFonts.h"

// A font as measured: what a run draws with and the metrics its lines take.
// A face never changes once made; a run that changes its font takes
// another face.
struct TRunFace {
  htmlview::TMyFont Font;  // with the character set the measurer gave
  int LineFontHeight = 0, CharHeight = 0, MaxCharWidth = 0, SlantExtra = 0, FontDescent = 0;
  bool operator==(const TRunFace&) const = default;
  size_t Hash() const;
};

// A counted reference to a shared face; faces nobody refers to are freed.
using TRunFaceRef = TInterned<TRunFace>;

class TFontObj {
public:
  // Takes the font and measures it.
  TFontObj(int startAt, const htmlview::TMyFont& font);
  // The print copy: the same start, script kind, target and font, in the
  // link's normal style when it is a link.
  std::unique_ptr<TFontObj> CreateCopy() const;

  // (A long report holds a hundred thousand runs: a run is its start, four
  // small fields and two pointers; what only links and titled elements
  // have lies apart.)
  bool ShowVisited = false, ShowHover = false;
  bool Focused = false;
  uint8_t ScriptKind = 0;  // 0 normal, 8 subscript, 9 superscript
  int StartAt = 0;
  // A link's fonts: normal, visited, hover, visited and hover; null for a
  // run without them (EnsureLinkFonts makes them).
  TFontInfoArray* LinkFonts() const { return Extras ? Extras->LinkFonts.get() : nullptr; }
  // The document Y of a link run's line at the last layout, where the
  // viewer scrolls to show the link.
  int LinkY() const { return Extras ? Extras->LinkY : 0; }
  void SetLinkY(int y) { OwnExtras().LinkY = y; }

  // The font and its metrics.
  const htmlview::TMyFont& RunFont() const { return Face->Font; }
  int LineFontHeight() const { return Face->LineFontHeight; }
  int CharHeight() const { return Face->CharHeight; }
  int MaxCharWidth() const { return Face->MaxCharWidth; }
  int SlantExtra() const { return Face->SlantExtra; }
  int FontDescent() const { return Face->FontDescent; }
  const TRunFaceRef& SharedFace() const { return Face; }

  // The link the run belongs to: an empty target outside links. Runs
  // outside links hold no target of their own (most runs of a long report).
  const TUrlTarget& Target() const { return Extras && Extras->Target ? *Extras->Target : EmptyTarget(); }
  // The element's title, shown over the run; few runs have one.
  const std::string& HintText() const { return Extras ? Extras->Hint : NoText(); }
  void SetHintText(const std::string& text);
  // The run's own target, made when missing; it stays at its address while
  // the run lives (the document's LinkRuns point at it).
  TUrlTarget& OwnTarget();
  void SetTarget(const TUrlTarget& target);

  // The run takes font, measured now.
  void SwapFont(const htmlview::TMyFont& font);
  void EnsureLinkFonts();
  // The font of a style description: height -round(ppi * points / 72).
  void ApplyStyle(const ThtFontInfo& info);
  void ShowVisitedStyle(bool value);
  void ShowHoverStyle(bool value);
  // Hover style on this run and on its neighbours in runs of the same link.
  void SetLinkHover(const std::vector<TFontObj*>& runs, bool value);
  // Measures the run's font again.
  void UpdateMetrics() { SwapFont(RunFont()); }
  int HeightAndDescent(int& descent) const {
    descent = Face->FontDescent;
    return Face->LineFontHeight;
  }

private:
  TRunFaceRef Face;
  struct TExtras {
    std::optional<TUrlTarget> Target;
    std::unique_ptr<TFontInfoArray> LinkFonts;
    std::string Hint;
    int LinkY = 0;
  };
  std::unique_ptr<TExtras> Extras;  // null for a plain run
  TExtras& OwnExtras();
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
