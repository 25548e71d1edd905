#include "CharWidthMetrics.h"

#include <cmath>

TCharWidthMetrics::TWidths& TCharWidthMetrics::For(const TFont& font) {
  if (Last && font.Size == LastFont.Size && font.Style == LastFont.Style && font.Name == LastFont.Name) return *Last;
  auto [it, added] = Fonts.try_emplace(std::make_tuple(font.Name, font.Size, font.Style));
  if (added) it->second.Height = Inner.TextExtent(font, "Ag").cy;
  LastFont = font;
  Last = &it->second;
  return it->second;
}

TSize TCharWidthMetrics::TextExtent(const TFont& font, const std::string& text) {
  return TextExtent(font, std::string_view(text));
}

TSize TCharWidthMetrics::TextExtent(const TFont& font, std::string_view text) {
  if (text.empty()) return Inner.TextExtent(font, std::string());
  TWidths& w = For(font);
  double width = 0;
  for (unsigned char c : text) {
    if (c >= 128 || c < 32) return Inner.TextExtent(font, std::string(text));
    if (!w.Known[c]) {
      w.Advance[c] = Inner.CharAdvance(font, c);
      w.Known[c] = true;
    }
    width += w.Advance[c];
  }
  // Unkerned advances summed and rounded up are never less than the
  // shaped width: a column sized by this is never narrower than its text.
  return TSize{static_cast<int>(std::ceil(width)), w.Height};
}
