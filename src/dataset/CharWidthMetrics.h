#pragma once
// Text metrics for sizing columns over a large data set: the width of a
// text is the sum of its characters' unrounded advances, each measured
// once per font through the real metrics (CharAdvance), rounded up; the
// height is the font's line height. Kerning only narrows a text, so the
// width is never less than the real one: a column sized by it may be a
// few pixels wider than needed, never narrower. Texts with characters
// beyond ASCII are measured by the real metrics.
#include <map>
#include <string_view>
#include <tuple>

#include "Canvas.h"

class TCharWidthMetrics : public TFontMetrics {
public:
  // inner is not owned and must outlive this object.
  explicit TCharWidthMetrics(TFontMetrics& inner) : Inner(inner) {}
  TSize TextExtent(const TFont& font, const std::string& text) override;
  TSize TextExtent(const TFont& font, std::string_view text);
  int Ascent(const TFont& font) override { return Inner.Ascent(font); }
  int Descent(const TFont& font) override { return Inner.Descent(font); }

private:
  struct TWidths {
    double Advance[128] = {};
    bool Known[128] = {};
    int Height = 0;
  };
  TWidths& For(const TFont& font);
  TFontMetrics& Inner;
  std::map<std::tuple<std::string, int, unsigned>, TWidths> Fonts;
  // Cells mostly share one font: the last one is looked up first.
  TFont LastFont;
  TWidths* Last = nullptr;
};
