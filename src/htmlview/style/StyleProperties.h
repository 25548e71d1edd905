#pragma once
// The style properties of one element or of one style-sheet rule: the 60
// CSS properties the viewer knows, each a loosely typed value, with the
// element's identity (tag, classes, id, pseudo-class, title), character
// set and code page and font metrics; and the property stack of the open
// elements that the element parser keeps.
//
// Values: text is stored as given (the CSS parser lower-cases style text);
// colours are TColor integers (clNone for none); box properties 11 to 36
// hold IntNull when they have no value. Getters turn values into numbers,
// enumerations and pixel lengths through CssValues.h. Nothing here throws
// on malformed text. User-interface thread only.
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "StyleFonts.h"

// Property numbers ("pi" and the CSS name the parser accepts, in camel
// case), the indices of TProperties::Props.
enum TPropIndex : int {
  piFontFamily, piFontSize, piFontStyle, piFontWeight, piTextAlign, piTextDecoration, piLetterSpacing,
  piBorderStyle, piColor, piBackgroundColor, piBorderColor, piMarginTop, piMarginRight, piMarginBottom,
  piMarginLeft, piPaddingTop, piPaddingRight, piPaddingBottom, piPaddingLeft, piBorderTopWidth,
  piBorderRightWidth, piBorderBottomWidth, piBorderLeftWidth, piBorderTopColor, piBorderRightColor,
  piBorderBottomColor, piBorderLeftColor, piBorderTopStyle, piBorderRightStyle, piBorderBottomStyle,
  piBorderLeftStyle, piWidth, piHeight, piTop, piBottom, piRight, piLeft, piVisibility, piLineHeight,
  piBackgroundImage, piBackgroundPosition, piBackgroundRepeat, piBackgroundAttachment, piVerticalAlign,
  piPosition, piZIndex, piListStyleType, piListStyleImage, piFloat, piClear, piTextIndent,
  piPageBreakBefore, piPageBreakAfter, piPageBreakInside, piTextTransform, piWordWrap, piFontVariant,
  piBorderCollapse, piOverflow, piDisplay,
  PropCount
};

// The CSS name of a property and the property of a name (exact, lower
// case), -1 when the name is not one of the 60.
const char* PropertyName(int index);
int PropertyIndex(const std::string& name);

// A box property without a value; "auto"; the default paragraph margin
// (14 pixels once resolved, flagged as a default margin).
constexpr int32_t IntNull = -12345678;
constexpr int32_t Auto = -12348765;
constexpr int32_t ParagraphSpace = -12348766;
constexpr int ParagraphSpacePixels = 14;

// Box values of blocks and cells, indexed by property numbers 9 to 36
// (entries 0 to 8 are unused).
using TBoxValues = std::array<int32_t, piLeft + 1>;
// The raw values 9 to 36 as an element's properties hold them, with the
// border styles 27 to 30 turned into style numbers (GetBoxProps).
using TBoxProps = std::array<TPropValue, piLeft + 1>;

// The same value of the same kind; numbers bit for bit, so that 0 and -0
// differ and a NaN is the same as itself.
inline bool SamePropValue(const TPropValue& a, const TPropValue& b) {
  if (a.index() != b.index()) return false;
  if (const double* x = std::get_if<double>(&a))
    return std::bit_cast<uint64_t>(*x) == std::bit_cast<uint64_t>(std::get<double>(b));
  return a == b;
}

// Background position, per axis: kind 0 top, 1 center, 2 bottom, 3 left,
// 4 right, 5 percent, 6 pixels.
enum TBackgroundKind : uint8_t { bpTop, bpCenter, bpBottom, bpLeft, bpRight, bpPercent, bpPixels };
struct TBackgroundAxis {
  TBackgroundKind Kind = bpPixels;
  int32_t Value = 0;
  bool Repeat = true;
  bool Fixed = false;
  bool operator==(const TBackgroundAxis&) const = default;
};
struct TBackgroundPosition {
  TBackgroundAxis X, Y;
};

// Alignments shared with pictures and text (the object alignment values).
enum TAlignValue : int {
  aNone = 0, aTop = 1, aMiddle = 2, aBaseline = 3, aBottom = 4, aLeft = 5, aRight = 6, aJustify = 7,
  aSub = 8, aSuper = 9
};

// Border style numbers.
enum TBorderStyle : uint8_t {
  bssNone, bssSolid, bssInset, bssOutset, bssGroove, bssRidge, bssDashed, bssDotted, bssDouble
};
TBorderStyle BorderStyleFromString(const std::string& text);
// For HTML ALIGN and VALIGN values, any letter case.
TAlignValue AlignmentFromString(const std::string& text);

// Vertical margins 11 and 13 of box properties: a length (percentages of
// Base, em and ex of the element, 0 when unreadable); IntNull or no value
// 0; ParagraphSpace 14 pixels with its default flag; an integer itself.
void GetVMargins(const TBoxProps& props, int base, int emSize, int exSize, int& top, bool& topIsDefault,
                 int& bottom, bool& bottomIsDefault);
// Box values of a block from its box properties, at the given bases: 9,
// 10 and 12 to 36 (11 and 13 are left to GetVMargins). AutoCount counts
// the "auto" of the horizontal margins and of the width.
void GetBoxValues(const TBoxProps& props, int baseWidth, int baseHeight, int emSize, int exSize,
                  TBoxValues& values, int& autoCount);

class TStyleList;
class TPropStack;

class TProperties {
public:
  // Empty values, box properties 11 to 36 IntNull, z-index 0, no text
  // background, a new serial ID.
  TProperties();
  TProperties(const TProperties&) = delete;
  TProperties& operator=(const TProperties&) = delete;
  ~TProperties();

  std::array<TPropValue, PropCount> Props;
  std::array<bool, PropCount> Assigned{};  // set by a rule or an attribute of this element
  bool HasLinkFonts = false;
  std::string DefFontName;  // used when no listed font family is installed
  std::string PropTag, PropClass, PropID, PropPseudo, PropTitle;  // rules: PropTag is the selector key
  TProperties* PropStyle = nullptr;  // the STYLE attribute's properties; not owned
  TColor FontBG = clNone;
  uint8_t Charset = 1;
  int32_t CodePage = 0;
  int32_t EmSize = 12;
  int32_t ExSize = 6;
  std::unique_ptr<TFontInfoArray> LinkFonts;  // links only
  int32_t ID;

  // Copies the 60 values (not the flags or the identity).
  void Copy(const TProperties& source);
  // All values from the default entry, its character set, its font name;
  // PropTag "default".
  void InitFromDefault(const TProperties& defaultEntry);
  // Called right after construction for an element whose parent entry is
  // Parent: inherits the inherited properties (all of them below SPAN,
  // THEAD, TBODY and TFOOT).
  void Inherit(const std::string& tag, const TProperties& parent);
  // After an element between this one and NewParent was closed: values not
  // assigned here come again from NewParent; Index is this entry's
  // position on Stack (for link fonts).
  void Update(const TProperties& newParent, TStyleList& styles, TPropStack& stack, int index);

  // An HTML attribute value: ignored when a rule already set the property.
  void SetAttribute(int index, const TPropValue& value);
  // The text setter of style declarations.
  void AssignString(int index, const std::string& text);
  void AssignStringByName(const std::string& name, const std::string& text);
  // The element's own background colour becomes its text background.
  void SetFontBG();
  // Character set by its number; the code page follows from it (31 is
  // ISO 8859-2, 1250's sibling, code page 28592).
  void AssignCharset(uint8_t charset);
  void SetUTF8();

  // Fonts.
  ThtFontInfo GetFontInfo() const;
  // A new font for the element; builds the cached master font (and sets
  // EmSize and ExSize) on the first call.
  std::unique_ptr<htmlview::TMyFont> GetFont();
  // Drops the cached font (after the values changed).
  void ClearFont();

  // Getters.
  bool GetBackgroundImage(std::string& url) const;
  TBackgroundPosition GetBackgroundPos(int emSize, int exSize) const;
  bool GetVertAlign(TAlignValue& align) const;
  bool GetFloat(TAlignValue& align) const;
  // Reading clear empties it: it applies to the first reader only.
  bool GetClear(int& clear);
  bool IsOverflowHidden() const;
  bool DisplayNone() const;
  bool Collapse() const;
  // 0 blank, 1 circle, 2 decimal, 3 disc, 4 lower-alpha, 5 lower-roman,
  // 6 none, 7 square, 8 upper-alpha, 9 upper-roman.
  int GetListStyleType() const;
  bool GetListStyleImage(std::string& url) const;
  // 0 static, 1 absolute, 2 relative.
  int GetPosition() const;
  // 1 hidden, 2 visible.
  int GetVisibility() const;
  int GetZIndex() const;
  // -1 when not set.
  int GetLineHeight(int fontHeight) const;
  int GetTextIndent(bool& isPercent) const;
  int GetTextTransform() const;
  std::string GetFontVariant() const;
  void GetPageBreaks(bool& before, bool& after, bool& inside) const;
  // "page-break-after: avoid".
  bool AvoidsPageBreakAfter() const;
  TColor GetBackgroundColor() const;
  TColor GetColorIfSet() const;
  TBorderStyle GetBorderStyle() const;
  bool HasBorderStyle() const;
  // GetVMargins below, with this element's em and ex sizes.
  void GetVMargins(int base, int& top, bool& topIsDefault, int& bottom, bool& bottomIsDefault) const;
  // For table cells: 33 to 36.
  void GetPositionValues(int emSize, int exSize, TBoxValues& values) const;
  // For pictures and form controls: 11 to 14, 19 to 22, 31 and 32.
  void GetObjectBoxValues(int base, int emSize, int exSize, TBoxValues& values) const;
  // Copies of 9 to 36 with 27 to 30 as border style numbers (0 when not
  // text).
  void GetBoxProps(TBoxProps& values) const;

  // Merges the set values of a rule into this element (the cascade's
  // step; also updates the link fonts).
  void Merge(const TProperties& rule);

private:
  std::unique_ptr<htmlview::TMyFont> MasterFont;
  bool IsText(int index) const;
  const std::string& Text(int index) const;
  // Background and list-style images: "none" gives an empty URL.
  bool ImageUrl(int index, std::string& url) const;
  int BoxLength(int index, int base, int emSize, int exSize, int defaultValue) const;
};

// The property stack of the open elements: index 0 holds the root
// properties; the stack owns its entries.
class TPropStack {
public:
  int Count() const { return static_cast<int>(Items.size()); }
  int Last() const { return Count() - 1; }
  TProperties& operator[](int index) { return *Items.at(index); }
  const TProperties& operator[](int index) const { return *Items.at(index); }
  TProperties& Top() { return *Items.back(); }
  TProperties& Add(std::unique_ptr<TProperties> props);
  TProperties& Insert(int index, std::unique_ptr<TProperties> props);
  void Delete(int index);
  void Clear() { Items.clear(); }
  // The position of Props on the stack, -1 when it is not there.
  int IndexOf(const TProperties& props) const;

private:
  std::vector<std::unique_ptr<TProperties>> Items;
};
