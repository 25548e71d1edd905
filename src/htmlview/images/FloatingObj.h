#pragma once
// The base of everything that sits in a line of text like one large
// character or floats to the left or right of the text: pictures, and the
// panels hosts put into documents.
#include <cstdint>
#include <memory>
#include <string>

#include "Canvas.h"
#include "CodePages.h"
#include "NameList.h"

class TSectionList;
class TFontObj;
class TProperties;

// How an object sits in its line (the numbers are the style code's
// alignment numbers). oaLeft and oaRight float.
enum TObjectAlign : uint8_t {
  oaNone = 0, oaTop = 1, oaMiddle = 2, oaBaseline = 3, oaBottom = 4, oaLeft = 5, oaRight = 6, oaSub = 8,
  oaSuper = 9
};

class TFloatingObj : public TIDObject {
public:
  TFloatingObj() = default;
  // The print copy's fields: texts, box, border, alignment, spaces, place.
  TFloatingObj(const TFloatingObj& source);
  TFloatingObj& operator=(const TFloatingObj&) = delete;

  int TextPos = 0;  // character index in the section's text
  int BoxHeight = 0, BoxWidth = 0;  // including the border
  TObjectAlign FloatAlign = oaBottom;
  bool HSpaceGiven = false;  // HSPACE was given (else floats get 3 a side)
  int SpaceLeft = 0, SpaceRight = 0, SpaceTop = 0, SpaceBottom = 0;
  int WantedWidth = -1, WantedHeight = -1;  // -1 when not given; pixels or percent
  bool WidthInPercent = false, HeightInPercent = false;
  std::string Title, AltText;
  WideString AltTextW;
  bool SizeKnown = false;
  int PlacedTop = 0, PlacedLeft = 0;  // where last drawn, document coordinates
  bool Borderless = false;
  int BorderWidth = 0;

  int AnchorY() override { return PlacedTop; }
  bool Floats() const { return FloatAlign == oaLeft || FloatAlign == oaRight; }
  // A copy for the print copy of a document.
  virtual std::unique_ptr<TFloatingObj> CreateCopy(TSectionList* document) const = 0;
  // Works out BoxWidth and BoxHeight at each layout; font is the text font
  // of the object's place (a link's font makes a border).
  virtual void CalcSize(TSectionList* document, TCanvas& canvas, TFontObj* font, int availableWidth,
                        int availableHeight) = 0;
  // Draws (or places) the object at x with the line's top y1 and baseline
  // y2, document coordinates; sets PlacedLeft and PlacedTop.
  virtual void Draw(TCanvas& canvas, int x, int y1, int y2, TFontObj* font) = 0;
  // The element's style: vertical-align, float, margins and borders as
  // spaces, width and height.
  void ApplyStyle(TProperties& properties);

protected:
  // The top of the box by its alignment, for a line of top y1 and
  // baseline y2 whose text has the font.
  int AlignedTop(int y1, int y2, const TFontObj* font) const;
  // The ALT attribute (bytes in codePage): its text without the line breaks
  // that end it, in both forms.
  void ReadAltText(const std::string& value, int codePage);
  // The ALIGN attribute: TOP, MIDDLE (or ABSMIDDLE), LEFT, RIGHT, in any
  // case; any other value keeps the alignment.
  void ReadAlign(const std::string& value);
};
