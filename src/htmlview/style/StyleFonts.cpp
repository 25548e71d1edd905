/*
 * Picks an installed face for a font-family list, measures fonts with fixed metrics and hands a
 * font to a canvas. ReadFontName asks the measurer in force about each candidate, so its answer
 * changes when another measurer is set.
 */
#include "StyleFonts.h"

#include <cmath>

#include "CssText.h"
#include "ScreenInfo.h"
#include "StringList.h"
#include "TextUtils.h"

namespace {

TFixedFontMeasurer FixedMeasurer;
// Never null: setting nullptr puts FixedMeasurer back, so ScreenFontMeasurer can dereference it
// without a test.
TFontMeasurer* Measurer = &FixedMeasurer;

}  // namespace

TFontMeasure TFixedFontMeasurer::Measure(const std::string& face, int charHeight, unsigned style, uint8_t charset) {
  TFontMeasure m;
  m.Height = charHeight;
  m.Ascent = charHeight * 4 / 5;
  // Taken as the remainder, so ascent and descent add up to the height despite integer division:
  // 16 gives 12 and 4.
  m.Descent = charHeight - m.Ascent;
  m.AveCharWidth = charHeight / 2 + ((style & fsBold) ? 1 : 0);
  m.MaxCharWidth = m.AveCharWidth;
  if (SameText(face, "Symbol")) m.Charset = SymbolCharset;
  else m.Charset = charset == 1 ? 0 : charset;
  return m;
}

std::string TFixedFontMeasurer::InstalledFace(const std::string& face) {
  for (const std::string& f : Faces)
    if (SameText(f, face)) return f;
  return "";
}

TFontMeasurer& ScreenFontMeasurer() { return *Measurer; }
void SetScreenFontMeasurer(TFontMeasurer* measurer) { Measurer = measurer ? measurer : &FixedMeasurer; }

int htmlview::TMyFont::PointSize() const {
  // The minus sign undoes the negative Height: -16 at 96 pixels per inch gives 12.
  return static_cast<int>(std::lround(-Height * 72.0 / ScreenPixelsPerInch()));
}

bool ReadFontName(const std::string& list, std::string& name) {
  size_t from = 0;
  while (from <= list.size()) {
    size_t comma = list.find(',', from);
    if (comma == std::string::npos) comma = list.size();
    std::string face = Trim(list.substr(from, comma - from));
    // After the last entry this is size + 1, which ends the loop.
    from = comma + 1;
    const std::string lower = css::LowerCase(face);
    // Generic names are mapped before quotes are removed, so a quoted "serif" is looked up as a
    // face of that name.
    if (lower == "serif") face = "Times New Roman";
    else if (lower == "monospace") face = "Courier New";
    else if (lower == "sans-serif" || lower == "helvetica") face = "Arial";
    else if (lower == "cursive") face = "Lucida Handwriting";
    if (!face.empty() && (face.front() == '"' || face.front() == '\'')) face.erase(0, 1);
    if (!face.empty() && (face.back() == '"' || face.back() == '\'')) face.pop_back();
    if (face.empty()) continue;
    const std::string installed = ScreenFontMeasurer().InstalledFace(face);
    if (!installed.empty()) {
      name = installed;
      return true;
    }
  }
  return false;
}

void AssignToCanvas(const htmlview::TMyFont& font, TCanvas& canvas) {
  canvas.Font.Name = font.Name;
  canvas.Font.Size = font.PointSize();
  canvas.Font.Height = font.Height;
  canvas.Font.Style = font.Style;
  canvas.Font.Color = font.Color;
}
