#pragma once
// Text sections built the way the element parser builds them, and dumps of
// their line geometry. With the fixed metrics a 12-point font gives lines
// 16 pixels high and characters 8 pixels wide (9 when bold).
#include <memory>
#include <string>

#include "SectionList.h"
#include "StyleProperties.h"
#include "TestCanvas.h"
#include "TextSection.h"
#include "Tokens.h"

// Characters at consecutive source positions from first.
inline TokenObj Token(const std::u16string& text, int first = 0) {
  TokenObj t;
  for (size_t i = 0; i < text.size(); ++i) t.AddWide(text[i], first + static_cast<int>(i));
  return t;
}

struct TTextFixture {
  TSectionList Doc;
  TProperties Props;  // 12 points, Times New Roman
  TTestCanvas Canvas;
  int SourcePos = 0;

  TTextFixture() { Props.DefFontName = "Times New Roman"; }

  // A section with the text appended as one token (soft hyphens, break
  // characters and all), not yet finished.
  std::unique_ptr<TSection> Raw(const std::u16string& text, bool firstInBlock = true) {
    auto s = std::make_unique<TSection>(&Doc, firstInBlock, &Doc, nullptr, Props, nullptr);
    Append(*s, text);
    return s;
  }
  void Append(TSection& s, const std::u16string& text, bool noBreak = false) {
    s.AppendToken(Token(text, SourcePos), noBreak);
    SourcePos += static_cast<int>(text.size());
  }
  // Finished and added to the document; null when it was dropped.
  TSection* Add(std::unique_ptr<TSection> s) {
    TSection* raw = s.get();
    const int before = Doc.Count();
    Doc.Add(std::move(s), SourcePos);
    return Doc.Count() > before ? raw : nullptr;
  }
  TSection* Add(const std::u16string& text) { return Add(Raw(text)); }

  // Lays the document out in width; returns its height.
  int Layout(int width) {
    int needed = 0, cursor = 0;
    return Doc.LayoutContent(Canvas, 0, width, 0, 0, needed, cursor);
  }
  void Paint(int top = 0, int height = 1000) {
    Doc.SetTopOffset(top);
    Doc.PaintContent(Canvas, Rect(0, 0, 1000, height), 1000, 0, 0, 0, 0);
  }
};

// One line per laid-out line: its characters, where it starts, its
// heights (above/text/below) and its justification.
inline std::string DumpLines(const TSection& s) {
  std::string out;
  for (const LineRec& l : s.LineList) {
    std::u16string chars = s.Text.substr(l.FirstChar, l.Count);
    for (char16_t& c : chars)
      if (c == BreakChar) c = u'|';
    out += "\"" + WideToUtf8(chars) + "\" x=" + std::to_string(l.StartOffset) + " h=" + std::to_string(l.AboveSpace) +
           "/" + std::to_string(l.TextHeight) + "/" + std::to_string(l.BelowSpace);
    if (l.GapCount) out += " gaps=" + std::to_string(l.GapPixels) + "/" + std::to_string(l.GapCount);
    if (l.Hyphen) out += " hyphen";
    out += "\n";
  }
  return out;
}
