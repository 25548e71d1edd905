#pragma once
// Fonts from style properties: the font of an element with its text
// metrics (htmlview::TMyFont), the plain description of a font (ThtFontInfo), the
// four fonts of a link (TFontInfoArray), the choice of an installed face
// from a CSS font-family list, and the font measurer through which the
// style code asks the screen for metrics.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Canvas.h"

// One property value of the style code: no value, text, an integer (a
// length in pixels, a colour, a code or one of the special values) or a
// double (a font size in points).
using TPropValue = std::variant<std::monostate, std::string, int32_t, double>;

// What a font measures like on a device, as the window system reports a
// font's text metrics. Height is the cell height (character height plus
// internal leading); Charset is the character set the device gave.
struct TFontMeasure {
  int Height = 0;
  int Ascent = 0;
  int Descent = 0;
  int InternalLeading = 0;
  int ExternalLeading = 0;
  int AveCharWidth = 0;
  int MaxCharWidth = 0;
  uint8_t Charset = 0;
};

// The screen as the style code sees it: which faces are installed and
// what a font measures. The viewer installs its own (the same text
// measurement policy as its layout); until then a deterministic measurer
// with fixed metrics answers, the same on every machine.
class TFontMeasurer {
public:
  virtual ~TFontMeasurer() = default;
  // Metrics of Face at a character height of CharHeight pixels (em size,
  // without internal leading), with the TFontStyle bits and the asked
  // character set (1 means "the default").
  virtual TFontMeasure Measure(const std::string& face, int charHeight, unsigned style, uint8_t charset) = 0;
  // The installed face's own name when Face (compared in any letter case)
  // is installed, else "".
  virtual std::string InstalledFace(const std::string& face) = 0;
};

// Fixed metrics: the cell height is the character height, the ascent four
// fifths of it, characters half the height wide (one more when bold), no
// leading. Installed faces: Times New Roman, Arial, Courier New and the
// symbol face Symbol (which answers character set 2). Any asked character
// set is given, except 1 (default), which gives 0.
class TFixedFontMeasurer : public TFontMeasurer {
public:
  TFontMeasure Measure(const std::string& face, int charHeight, unsigned style, uint8_t charset) override;
  std::string InstalledFace(const std::string& face) override;
  std::vector<std::string> Faces{"Times New Roman", "Arial", "Courier New", "Symbol"};
};

// The measurer in force. SetScreenFontMeasurer(nullptr) restores the
// fixed one; the caller keeps ownership of what it sets and must keep it
// alive while it is set. User-interface thread only.
TFontMeasurer& ScreenFontMeasurer();
void SetScreenFontMeasurer(TFontMeasurer* measurer);

// The character set that stands for symbol fonts.
constexpr uint8_t SymbolCharset = 2;

// The viewer's types whose names other libraries use too live in namespace
// htmlview.
namespace htmlview {

// A font that also carries its text metrics, text background colour and
// letter spacing. Height is negative: minus the character height in
// pixels, at the screen's pixels per inch.
struct TMyFont {
  std::string Name;
  int Height = 0;
  unsigned Style = 0;  // TFontStyle bits
  TColor Color = clBlack;
  uint8_t Charset = 1;
  TColor BGColor = clNone;
  int tmHeight = 0;
  int tmDescent = 0;
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmCharset = 0;
  int CharExtra = 0;  // extra pixels between characters (letter-spacing)
  bool operator==(const TMyFont&) const = default;

  // Size in points for a canvas font, rounded.
  int PointSize() const;
};

}  // namespace htmlview

// The plain description of a font.
struct ThtFontInfo {
  std::string iName;
  double iSize = 12;  // points
  unsigned iStyle = 0;  // TFontStyle bits
  TColor iColor = clBlack;
  TColor ibgColor = clNone;
  uint8_t iCharset = 1;
  TPropValue iCharExtra;  // letter-spacing as given
  bool operator==(const ThtFontInfo&) const = default;
};

// The fonts of a link: 0 normal, 1 visited, 2 hovered, 3 hovered and
// visited.
struct TFontInfoArray {
  std::array<ThtFontInfo, 4> Ar;
  void Copy(const TFontInfoArray& source) { Ar = source.Ar; }
};

// The first installed face of a CSS font-family list: entries in order,
// trimmed, generic names mapped (serif to Times New Roman, monospace to
// Courier New, sans-serif and Helvetica to Arial, cursive to Lucida
// Handwriting), one quote removed at each end. When none is installed,
// Name is unchanged and the answer is false.
bool ReadFontName(const std::string& list, std::string& name);

// The canvas takes the font (face, pixel height, style, colour). The canvas has
// no character spacing of its own; runs that carry letter spacing place
// their characters themselves.
void AssignToCanvas(const htmlview::TMyFont& font, TCanvas& canvas);
