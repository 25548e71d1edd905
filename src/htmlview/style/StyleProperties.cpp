/*
 * Holds the property values of one element or one rule and turns them into fonts, pixels and enum
 * values. An element first takes values from its parent with Inherit; Merge then lays the matching
 * rules over them, and SetAttribute fills what no rule has set, with the Assigned flags keeping
 * that order. Values stay as text or numbers until a getter converts them, because the base width
 * and font size are known only then. GetFont measures the font and sets EmSize and ExSize, so it
 * has to run before the getters that use these two. TPropStack owns the property objects and keeps
 * them in order.
 */
#include "StyleProperties.h"

#include <algorithm>

#include "CssText.h"
#include "CssValues.h"
#include "ScreenInfo.h"
#include "StyleList.h"
#include "TextUtils.h"

namespace {

// The position of a name is its property index, so the order must match the pi constants. Many
// loops also depend on runs of neighbours: the four sides stand as top, right, bottom, left, and
// piBorderTopStyle + 2 is the bottom style. A missing name would leave a null pointer at the end
// for PropertyIndex to compare with.
constexpr const char* PropertyNames[PropCount] = {
    "font-family", "font-size", "font-style", "font-weight", "text-align", "text-decoration",
    "letter-spacing", "border-style", "color", "background-color", "border-color", "margin-top",
    "margin-right", "margin-bottom", "margin-left", "padding-top", "padding-right", "padding-bottom",
    "padding-left", "border-top-width", "border-right-width", "border-bottom-width", "border-left-width",
    "border-top-color", "border-right-color", "border-bottom-color", "border-left-color",
    "border-top-style", "border-right-style", "border-bottom-style", "border-left-style", "width",
    "height", "top", "bottom", "right", "left", "visibility", "line-height", "background-image",
    "background-position", "background-repeat", "background-attachment", "vertical-align", "position",
    "z-index", "list-style-type", "list-style-image", "float", "clear", "text-indent",
    "page-break-before", "page-break-after", "page-break-inside", "text-transform", "word-wrap",
    "font-variant", "border-collapse", "overflow", "display"};

// Unsigned, so the serial wraps instead of overflowing in a long session
// that rebuilds its result page many times.
uint32_t NextPropertiesID = 0;

// The run covers margins, paddings, border widths, colours and styles, the size and the four
// offsets. The general border-style, background-color and border-color lie before it, so Inherit
// has to list them separately.
bool IsBox(int index) { return index >= piMarginTop && index <= piLeft; }

// Gives null when the value has another type. The pointer leads into the property itself and is
// good only until that property is assigned again.
const std::string* TextOf(const TPropValue& v) { return std::get_if<std::string>(&v); }
const int32_t* IntOf(const TPropValue& v) { return std::get_if<int32_t>(&v); }

// A text value or an integer other than IntNull: what a box property
// passes on in a merge.
bool BoxValueSet(const TPropValue& v) {
  if (TextOf(v)) return true;
  const int32_t* i = IntOf(v);
  return i && *i != IntNull;
}

// A character set outside the table keeps the current code page. Number 31 never gets here from
// AssignCharset, which handles it beforehand.
int32_t CodePageOfCharset(uint8_t charset, int32_t current) {
  switch (charset) {
    case 0: return 1252;
    case 1: return 0;
    case 2: return 0;
    case 77: return 2;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 1;
    default: return current;
  }
}

// The size in points. Text is converted with the default font size as its reference, not with the
// parent's size; an unset value gives the default size itself.
double SizeOf(const TPropValue& v) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const int32_t* i = IntOf(v)) return *i;
  if (const std::string* t = TextOf(v)) return FontSizeConv(*t, DefaultFontSize());
  return DefaultFontSize();
}

// Border width by keyword or length (default 4, IntNull 4).
int BorderWidth(const TPropValue& v, int base, int emSize, int exSize) {
  if (const std::string* t = TextOf(v)) {
    if (*t == "thin") return 2;
    if (*t == "medium") return 4;
    if (*t == "thick") return 6;
    return LengthConv(*t, false, base, emSize, exSize, 4);
  }
  if (const int32_t* i = IntOf(v)) return *i == IntNull ? 4 : *i;
  return 4;
}

// Takes a style both as text, as rules store it, and as the number GetBoxProps has already made of
// it, so it serves either kind of array.
int StyleNumber(const TPropValue& v) {
  if (const int32_t* i = IntOf(v)) return *i;
  if (const std::string* t = TextOf(v)) return BorderStyleFromString(*t);
  return 0;
}

}  // namespace

// Gives an empty name for an index out of range, so the -1 of a failed PropertyIndex can be passed
// in.
const char* PropertyName(int index) { return index >= 0 && index < PropCount ? PropertyNames[index] : ""; }

// The comparison is exact, so the name must be in lower case. The -1 for an unknown name is
// ignored by AssignString and SetAttribute.
int PropertyIndex(const std::string& name) {
  for (int i = 0; i < PropCount; ++i)
    if (name == PropertyNames[i]) return i;
  return -1;
}

// The position in the list is cast to the enum, so both must keep the same order: "ridge" is found
// at 5 and becomes the style with value 5. Unknown text counts as no border.
TBorderStyle BorderStyleFromString(const std::string& text) {
  static const char* names[] = {"none", "solid", "inset", "outset", "groove", "ridge", "dashed", "dotted", "double"};
  for (int i = 0; i < 9; ++i)
    if (text == names[i]) return static_cast<TBorderStyle>(i);
  return bssNone;
}

// Letter case does not matter here, unlike in BorderStyleFromString. Unknown text gives aNone.
TAlignValue AlignmentFromString(const std::string& text) {
  const std::string t = css::LowerCase(text);
  if (t == "top") return aTop;
  if (t == "middle" || t == "absmiddle" || t == "center") return aMiddle;
  if (t == "baseline") return aBaseline;
  if (t == "bottom") return aBottom;
  if (t == "left") return aLeft;
  if (t == "right") return aRight;
  if (t == "justify") return aJustify;
  return aNone;
}

// Box properties start as the integer IntNull, meaning not set, while the others start without a
// value. Merge checks for both forms, so a rule that says nothing about a margin leaves the
// element's margin alone.
TProperties::TProperties() : ID(static_cast<int32_t>(++NextPropertiesID)) {
  for (int i = piMarginTop; i <= piLeft; ++i) Props[i] = IntNull;
  Props[piZIndex] = int32_t{0};
}

TProperties::~TProperties() = default;

bool TProperties::IsText(int index) const { return TextOf(Props[index]) != nullptr; }

// A value that is not text gives a shared empty string, so getters can compare with a keyword
// without checking the type first.
const std::string& TProperties::Text(int index) const {
  static const std::string empty;
  const std::string* t = TextOf(Props[index]);
  return t ? *t : empty;
}

// Takes the values only; the Assigned flags, fonts, character set and tag stay as they are.
void TProperties::Copy(const TProperties& source) { Props = source.Props; }

// Sets up the root properties. The code page is worked out again from the character set by
// AssignCharset instead of being copied.
void TProperties::InitFromDefault(const TProperties& defaultEntry) {
  Props = defaultEntry.Props;
  AssignCharset(defaultEntry.Charset);
  DefFontName = defaultEntry.DefFontName;
  PropTag = "default";
}

// Expects a freshly built object: properties that do not inherit are skipped, not cleared, and so
// keep what the constructor gave them. A child of a div with a colour and a margin gets the
// colour, but its margin stays IntNull. The parent's tag selects two exceptions, for span and for
// the table sections.
void TProperties::Inherit(const std::string& tag, const TProperties& parent) {
  if (parent.PropTag == "span") {
    for (int i = 0; i < PropCount; ++i)
      if (i != piBorderStyle) Props[i] = parent.Props[i];
  } else if (parent.PropTag == "thead" || parent.PropTag == "tbody" || parent.PropTag == "tfoot") {
    // Rows take everything from their table section, backgrounds and box values included. The
    // Assigned flags come along, so a row's attribute cannot replace a value that a rule gave the
    // section.
    Props = parent.Props;
    Assigned = parent.Assigned;
  } else {
    for (int i = 0; i < PropCount; ++i) {
      // A break-word set outside a table stops at the table.
      if (i == piWordWrap && tag == "table") {
        Props[i] = std::string("normal");
        continue;
      }
      switch (i) {
        case piBorderStyle: case piBackgroundColor: case piBorderColor: case piBackgroundImage:
        case piBackgroundPosition: case piBackgroundRepeat: case piBackgroundAttachment: case piPosition:
        case piFloat: case piClear: case piPageBreakBefore: case piPageBreakAfter: case piPageBreakInside:
        case piBorderCollapse: case piOverflow: case piDisplay:
          break;
        default:
          if (IsBox(i)) Props[i] = IntNull;
          else Props[i] = parent.Props[i];
      }
    }
  }
  DefFontName = parent.DefFontName;
  FontBG = parent.FontBG;
  Charset = parent.Charset;
  CodePage = parent.CodePage;
  PropTitle = parent.PropTitle;
  HasLinkFonts = parent.HasLinkFonts;
  // Each element needs its own copy, because Merge and SetAttribute change these fonts for one
  // element alone.
  if (parent.LinkFonts) LinkFonts = std::make_unique<TFontInfoArray>(*parent.LinkFonts);
  // The parent's em size serves until GetFont measures this element's own font and replaces both
  // values.
  EmSize = parent.EmSize;
  ExSize = EmSize / 2;
}

// Takes over a changed parent without running the cascade again. Values that a rule or an
// attribute assigned stay; the rest follow the new parent. The cached font is dropped, because it
// may have been built from values that have just changed.
void TProperties::Update(const TProperties& newParent, TStyleList& styles, TPropStack& stack, int index) {
  for (int i = 0; i < PropCount; ++i)
    if (!Assigned[i]) Props[i] = newParent.Props[i];
  ClearFont();
  if (newParent.HasLinkFonts && newParent.LinkFonts) {
    LinkFonts = std::make_unique<TFontInfoArray>(*newParent.LinkFonts);
    HasLinkFonts = true;
  } else if (PropPseudo == "link") {
    // The array must exist before LinkFontInfo is called for this element. The index is the
    // element's place on the stack, from which the cascade finds its ancestors.
    if (!LinkFonts) LinkFonts = std::make_unique<TFontInfoArray>();
    LinkFontInfo(*this, styles, stack, index);
    HasLinkFonts = true;
  } else {
    // Neither the parent nor this element is a link now, so fonts left from an earlier state must
    // go.
    LinkFonts.reset();
    HasLinkFonts = false;
  }
}

// The first assignment wins: a property already set by Merge or by an earlier call is left alone.
// With a rule that made the text red, a later colour attribute has no effect. Call it after the
// rules have been merged, or the attribute would be overwritten by them.
void TProperties::SetAttribute(int index, const TPropValue& value) {
  if (index < 0 || index >= PropCount || Assigned[index]) return;
  Props[index] = value;
  Assigned[index] = true;
  // The link fonts are separate copies of the font values, so a change to a property does not
  // reach them by itself.
  if (!HasLinkFonts || !LinkFonts) return;
  for (ThtFontInfo& info : LinkFonts->Ar) {
    if (index == piFontFamily) {
      if (const std::string* t = TextOf(value)) info.iName = *t;
    } else if (index == piFontSize) {
      info.iSize = SizeOf(value);
    } else if (index == piColor) {
      if (const int32_t* c = IntOf(value)) info.iColor = *c;
    }
  }
}

// Converts the text of a declaration to its stored form. It neither looks at nor sets Assigned and
// does not touch link fonts; for an element, that happens when Merge applies the rule.
void TProperties::AssignString(int index, const std::string& text) {
  if (index < 0 || index >= PropCount) return;
  TColor color = clNone;
  switch (index) {
    case piBorderStyle:
      Props[piBorderStyle] = text;
      // The shorthand fills all four sides, so a declaration for one side has to come after it to
      // have effect.
      for (int i = piBorderTopStyle; i <= piBorderLeftStyle; ++i) Props[i] = text;
      break;
    case piColor:
      // A colour that cannot be read becomes black here and clNone for the background, while an
      // unreadable border colour leaves the earlier value in place.
      Props[piColor] = ColorFromString(text, false, color) ? color : clBlack;
      break;
    case piBackgroundColor:
      Props[piBackgroundColor] = ColorFromString(text, false, color) ? color : clNone;
      break;
    case piBorderColor:
      if (ColorFromString(text, false, color)) {
        Props[piBorderColor] = color;
        for (int i = piBorderTopColor; i <= piBorderLeftColor; ++i) Props[i] = color;
      }
      break;
    case piBorderTopColor: case piBorderRightColor: case piBorderBottomColor: case piBorderLeftColor:
      if (ColorFromString(text, false, color)) Props[index] = color;
      break;
    case piBorderTopStyle: case piBorderRightStyle: case piBorderBottomStyle: case piBorderLeftStyle:
      Props[index] = text;
      // One visible side is enough for GetBorderStyle to report a border. A "none" on one side is
      // not passed on, since the other sides may still have a border.
      if (text != "none") Props[piBorderStyle] = text;
      break;
    case piVisibility:
      // Stored as 2 for visible and 1 for hidden, the numbers GetVisibility returns. Other text
      // leaves the value as it was.
      if (text == "visible") Props[index] = int32_t{2};
      else if (text == "hidden") Props[index] = int32_t{1};
      break;
    case piTextTransform:
      Props[index] = int32_t{text == "uppercase" ? 1 : text == "lowercase" ? 2 : 0};
      break;
    case piWordWrap:
      Props[index] = std::string(text == "break-word" ? "break-word" : "normal");
      break;
    case piFontVariant:
      if (text == "small-caps" || text == "normal") Props[index] = text;
      break;
    default:
      // Lengths, keywords and addresses stay as text; the getters convert them once the base and
      // the em size are known.
      Props[index] = text;
  }
}

void TProperties::AssignStringByName(const std::string& name, const std::string& text) {
  AssignString(PropertyIndex(name), text);
}

// The background colour itself is not inherited in general, but FontBG is, so descendants' fonts
// still know the colour behind their text.
void TProperties::SetFontBG() {
  if (const int32_t* c = IntOf(Props[piBackgroundColor])) FontBG = *c;
}

void TProperties::AssignCharset(uint8_t charset) {
  // This set has a code page of its own that the table cannot give, so both values are fixed here
  // without measuring.
  if (charset == 31) {
    Charset = 238;
    CodePage = 28592;
    return;
  }
  // Measuring with an empty face name shows which character set the system really supplies. The
  // code page is then taken from that answer and not from the request: if 204 was asked for but 0
  // comes back, the code page is 1252. Set 1 is kept as asked.
  const TFontMeasure measure = ScreenFontMeasurer().Measure("", 16, 0, charset);
  Charset = charset == 1 ? 1 : measure.Charset;
  if (LinkFonts)
    for (ThtFontInfo& info : LinkFonts->Ar) info.iCharset = Charset;
  CodePage = CodePageOfCharset(Charset, CodePage);
}

// Code page 65001 is UTF-8. A later AssignCharset with a set from the table replaces it, so the
// order of the two calls matters.
void TProperties::SetUTF8() {
  CodePage = 65001;
  Charset = 0;
}

// Collects the font values without measuring anything and without using or filling the cached
// font.
ThtFontInfo TProperties::GetFontInfo() const {
  ThtFontInfo info;
  info.ibgColor = FontBG;
  if (const int32_t* c = IntOf(Props[piColor])) info.iColor = *c;
  const TPropValue& weight = Props[piFontWeight];
  bool bold = false;
  if (const std::string* t = TextOf(weight)) {
    double number;
    // Bold is any text containing "bold", such as "bolder", or a number from 600 up: "700" is
    // bold, "500" is not.
    bold = css::Contains(*t, "bold") || (css::TextToNumber(*t, number) && number > 599);
  } else if (const int32_t* i = IntOf(weight)) {
    bold = *i > 599;
  }
  if (bold) info.iStyle |= fsBold;
  if (Text(piFontStyle) == "italic" || Text(piFontStyle) == "oblique") info.iStyle |= fsItalic;
  if (Text(piTextDecoration) == "underline") info.iStyle |= fsUnderline;
  else if (Text(piTextDecoration) == "line-through") info.iStyle |= fsStrikeOut;
  info.iSize = SizeOf(Props[piFontSize]);
  info.iCharset = Charset;
  // Passed on unconverted, because a spacing in em can be turned into pixels only after the font
  // has been measured.
  info.iCharExtra = Props[piLetterSpacing];
  // The default face stays unless ReadFontName puts another in its place.
  std::string face = DefFontName;
  if (const std::string* t = TextOf(Props[piFontFamily])) ReadFontName(*t, face);
  info.iName = face;
  return info;
}

// Needed after a change to any font property, because GetFont otherwise keeps answering from the
// cached font.
void TProperties::ClearFont() { MasterFont.reset(); }

// Builds and measures the font on the first call and answers later calls from MasterFont. As a
// side effect it sets EmSize and ExSize. The caller owns the copy it receives and may change it
// without affecting the cache.
std::unique_ptr<htmlview::TMyFont> TProperties::GetFont() {
  if (!MasterFont) {
    const ThtFontInfo info = GetFontInfo();
    auto font = std::make_unique<htmlview::TMyFont>();
    font->Name = info.iName;
    // Points to pixels: 12 points at 96 pixels per inch give 16. The minus sign is the Windows way
    // to ask for a character height without internal leading.
    font->Height = -css::RoundHalfEven(ScreenPixelsPerInch() * info.iSize / 72);
    font->Style = info.iStyle;
    font->BGColor = info.ibgColor;
    font->Color = info.iColor;
    // Measured with the default character set first: a symbol face answers
    // with the symbol set and keeps it, any other face keeps the set asked.
    TFontMeasurer& measurer = ScreenFontMeasurer();
    TFontMeasure m = measurer.Measure(font->Name, -font->Height, font->Style, 1);
    font->Charset = m.Charset == SymbolCharset ? SymbolCharset : info.iCharset;
    if (font->Charset != 1) m = measurer.Measure(font->Name, -font->Height, font->Style, font->Charset);
    // A measured height of 19 with an internal leading of 3 gives an em of 16 and an ex of 8. This
    // must come before the letter spacing, which is converted with these two.
    EmSize = m.Height - m.InternalLeading;
    ExSize = EmSize / 2;
    font->tmHeight = m.Height;
    font->tmDescent = m.Descent;
    font->tmExternalLeading = m.ExternalLeading;
    font->tmMaxCharWidth = m.MaxCharWidth;
    font->tmAveCharWidth = m.AveCharWidth;
    font->tmCharset = m.Charset;
    const TPropValue& spacing = Props[piLetterSpacing];
    if (const int32_t* i = IntOf(spacing)) font->CharExtra = *i;
    else if (const std::string* t = TextOf(spacing))
      font->CharExtra = *t == "normal" ? 0 : LengthConv(*t, false, EmSize, EmSize, ExSize, 0);
    // Widths add the spacing once per character: a tighter limit keeps
    // long paragraphs' widths in range.
    font->CharExtra = std::clamp(font->CharExtra, -MaxLetterSpacing, MaxLetterSpacing);
    MasterFont = std::move(font);
  }
  return std::make_unique<htmlview::TMyFont>(*MasterFont);
}

// True with an empty address means that "none" was stated; false means that there is no usable
// value, so the caller can tell the two apart.
bool TProperties::ImageUrl(int index, std::string& url) const {
  if (!IsText(index)) return false;
  if (Text(index) == "none") {
    url.clear();
    return true;
  }
  url = css::UrlInside(Text(index));
  return !url.empty();
}

bool TProperties::GetBackgroundImage(std::string& url) const { return ImageUrl(piBackgroundImage, url); }

// Reads at most two words, the second being all the text after the first blank. Words fill X and
// then Y, but side keywords go to their own axis whatever their order, so "top right" and "right
// top" give the same result. Repeat and attachment are read even when no position is given.
TBackgroundPosition TProperties::GetBackgroundPos(int emSize, int exSize) const {
  TBackgroundPosition pos;
  if (IsText(piBackgroundPosition)) {
    const std::string t = Trim(Text(piBackgroundPosition));
    std::vector<std::string> words;
    const size_t blank = t.find(' ');
    words.push_back(t.substr(0, blank));
    if (blank != std::string::npos) words.push_back(Trim(t.substr(blank + 1)));
    TBackgroundAxis* axes[2] = {&pos.X, &pos.Y};
    int a = 0;
    bool wentToY = false;
    for (const std::string& word : words) {
      TBackgroundAxis& axis = *axes[a];
      axis.Kind = bpPixels;
      bool keyword = true;
      wentToY = a == 1;
      if (word == "center") {
        axis.Kind = bpCenter;
      } else if (word == "left" || word == "right") {
        // The first word went to X but belongs to Y: for "center left", the centre moves to Y and
        // X becomes left.
        if (a == 1) pos.Y = pos.X;
        pos.X.Kind = word == "left" ? bpLeft : bpRight;
        wentToY = false;
      } else if (word == "top" || word == "bottom") {
        pos.Y.Kind = word == "top" ? bpTop : bpBottom;
        wentToY = true;
        if (a == 0) continue;  // the next word fills X again
      } else {
        keyword = false;
        if (css::Contains(word, "%")) axis.Kind = bpPercent;
      }
      // With a base of 100, a percentage keeps its own number, so "50%" is stored as 50 with the
      // kind bpPercent.
      if (!keyword) axis.Value = LengthConv(word, false, 100, emSize, exSize, 0);
      ++a;
    }
    // A single word leaves the other axis centred: "top" centres X, while "left" or "20px" centres
    // Y.
    if (words.size() == 1) {
      if (wentToY) pos.X.Kind = bpCenter;
      else pos.Y.Kind = bpCenter;
    }
  }
  const std::string& repeat = Text(piBackgroundRepeat);
  // Repeating is only switched off here; an axis that is not named keeps its initial setting.
  if (repeat == "no-repeat") pos.X.Repeat = pos.Y.Repeat = false;
  else if (repeat == "repeat-x") pos.Y.Repeat = false;
  else if (repeat == "repeat-y") pos.X.Repeat = false;
  pos.X.Fixed = pos.Y.Fixed = Text(piBackgroundAttachment) == "fixed";
  return pos;
}

// False leaves align unchanged, so the caller can put its own default there before the call.
bool TProperties::GetVertAlign(TAlignValue& align) const {
  const std::string& t = Text(piVerticalAlign);
  if (t == "top" || t == "text-top") align = aTop;
  else if (t == "middle") align = aMiddle;
  else if (t == "baseline") align = aBaseline;
  else if (t == "bottom") align = aBottom;
  else if (t == "sub") align = aSub;
  else if (t == "super") align = aSuper;
  else return false;
  return true;
}

// A stated "none" returns true with aNone, which differs from having no value at all, where align
// is not touched.
bool TProperties::GetFloat(TAlignValue& align) const {
  const std::string& t = Text(piFloat);
  if (t == "left") align = aLeft;
  else if (t == "right") align = aRight;
  else if (t == "none") align = aNone;
  else return false;
  return true;
}

// Reading uses the value up: a recognised value is removed, so a second call returns false and the
// same clear is not applied twice.
bool TProperties::GetClear(int& clear) {
  const std::string t = Text(piClear);
  if (t == "left") clear = 1;
  else if (t == "right") clear = 2;
  else if (t == "both") clear = 3;
  else if (t == "none") clear = 0;
  else return false;
  Props[piClear] = std::monostate{};
  return true;
}

bool TProperties::IsOverflowHidden() const { return Text(piOverflow) == "hidden"; }
bool TProperties::DisplayNone() const { return Text(piDisplay) == "none"; }
bool TProperties::Collapse() const { return Text(piBorderCollapse) == "collapse"; }

// The result is the position in this list, so its order is part of the meaning. An unset or
// unknown type gives 0, the same as "blank".
int TProperties::GetListStyleType() const {
  static const char* names[] = {"blank", "circle", "decimal", "disc", "lower-alpha",
                                "lower-roman", "none", "square", "upper-alpha", "upper-roman"};
  for (int i = 0; i < 10; ++i)
    if (Text(piListStyleType) == names[i]) return i;
  return 0;
}

bool TProperties::GetListStyleImage(std::string& url) const { return ImageUrl(piListStyleImage, url); }

// Gives 1 for absolute and 2 for relative; everything else counts as normal flow.
int TProperties::GetPosition() const {
  if (Text(piPosition) == "absolute") return 1;
  if (Text(piPosition) == "relative") return 2;
  return 0;
}

int TProperties::GetVisibility() const {
  const int32_t* i = IntOf(Props[piVisibility]);
  return i && *i == 1 ? 1 : 2;
}

int TProperties::GetZIndex() const {
  if (const int32_t* i = IntOf(Props[piZIndex])) return *i;
  double number;
  if (IsText(piZIndex) && css::TextToNumber(Text(piZIndex), number)) return css::RoundHalfEven(number);
  return 0;
}

// The result -1 means that no usable height is set. A bare number is a factor of the font height:
// "1.5" with a height of 20 gives 30. Other text is converted as a length with EmSize as its base.
int TProperties::GetLineHeight(int fontHeight) const {
  if (!IsText(piLineHeight)) return -1;
  double number;
  if (css::TextToNumber(Text(piLineHeight), number)) return ClampCssPixels(number * fontHeight);
  return LengthConv(Text(piLineHeight), false, EmSize, EmSize, ExSize, -1);
}

// For a percentage the number itself is returned, so "10%" gives 10 with isPercent set, and the
// caller has to apply it to its width.
int TProperties::GetTextIndent(bool& isPercent) const {
  isPercent = false;
  if (!IsText(piTextIndent)) return 0;
  const std::string& t = Text(piTextIndent);
  if (css::Contains(t, "%")) {
    isPercent = true;
    double number;
    css::ReadDecimal(Trim(t), number);
    return ClampCssPixels(number);  // a percentage, under the same limit
  }
  return LengthConv(t, false, 0, EmSize, ExSize, 0);
}

int TProperties::GetTextTransform() const {
  const int32_t* i = IntOf(Props[piTextTransform]);
  return i ? *i : 0;
}

std::string TProperties::GetFontVariant() const { return IsText(piFontVariant) ? Text(piFontVariant) : "normal"; }

void TProperties::GetPageBreaks(bool& before, bool& after, bool& inside) const {
  before = Text(piPageBreakBefore) == "always";
  after = Text(piPageBreakAfter) == "always";
  inside = Text(piPageBreakInside) == "avoid";
}

bool TProperties::AvoidsPageBreakAfter() const { return Text(piPageBreakAfter) == "avoid"; }

// The result clNone means that no colour is set, or none that could be read.
TColor TProperties::GetBackgroundColor() const {
  const int32_t* c = IntOf(Props[piBackgroundColor]);
  return c ? *c : clNone;
}

TColor TProperties::GetColorIfSet() const {
  const int32_t* c = IntOf(Props[piColor]);
  return c ? *c : clNone;
}

TBorderStyle TProperties::GetBorderStyle() const {
  return IsText(piBorderStyle) ? BorderStyleFromString(Text(piBorderStyle)) : bssNone;
}

// Also true for a stated "none", which GetBorderStyle cannot tell from an unset style.
bool TProperties::HasBorderStyle() const { return IsText(piBorderStyle); }

void GetVMargins(const TBoxProps& props, int base, int emSize, int exSize, int& top, bool& topIsDefault,
                 int& bottom, bool& bottomIsDefault) {
  // ParagraphSpace is a marker and not a length: it becomes ParagraphSpacePixels and raises the
  // flag, so the caller can tell a default paragraph gap from a margin of the same size that was
  // set.
  auto one = [&](const TPropValue& v, int& margin, bool& isDefault) {
    isDefault = false;
    margin = 0;
    if (const std::string* t = TextOf(v)) {
      margin = LengthConv(*t, false, base, emSize, exSize, 0);
    } else if (const int32_t* i = IntOf(v)) {
      if (*i == ParagraphSpace) {
        margin = ParagraphSpacePixels;
        isDefault = true;
      } else if (*i != IntNull) {
        margin = *i;
      }
    }
  };
  one(props[piMarginTop], top, topIsDefault);
  one(props[piMarginBottom], bottom, bottomIsDefault);
}

// Lengths in em use this object's EmSize, which is still the parent's until GetFont has run.
void TProperties::GetVMargins(int base, int& top, bool& topIsDefault, int& bottom, bool& bottomIsDefault) const {
  TBoxProps props;
  GetBoxProps(props);
  ::GetVMargins(props, base, EmSize, ExSize, top, topIsDefault, bottom, bottomIsDefault);
}

// Converts a property array from GetBoxProps to pixels. AutoCount tells how many of the left
// margin, right margin and width are auto, from 0 to 3. The top and bottom margins are not
// written; GetVMargins gives those.
void GetBoxValues(const TBoxProps& props, int baseWidth, int baseHeight, int emSize, int exSize,
                  TBoxValues& values, int& autoCount) {
  autoCount = 0;
  auto color = [&](int i) {
    const int32_t* c = IntOf(props[i]);
    values[i] = c ? *c : clNone;
  };
  color(piBackgroundColor);
  color(piBorderColor);
  for (int i : {piMarginRight, piMarginLeft}) {
    if (const std::string* t = TextOf(props[i])) {
      if (*t == "auto") {
        values[i] = Auto;
        ++autoCount;
      } else {
        values[i] = LengthConv(*t, false, baseWidth, emSize, exSize, 0);
      }
    } else if (const int32_t* n = IntOf(props[i])) {
      values[i] = *n == IntNull ? 0 : *n;
    } else {
      values[i] = 0;
    }
  }
  auto length = [&](int i, int base, int defaultValue, int nullValue) {
    if (const std::string* t = TextOf(props[i])) values[i] = LengthConv(*t, false, base, emSize, exSize, defaultValue);
    else if (const int32_t* n = IntOf(props[i])) values[i] = *n == IntNull ? nullValue : *n;
    else values[i] = nullValue;
  };
  for (int i = piPaddingTop; i <= piPaddingLeft; ++i) length(i, baseWidth, 0, 0);
  // This run holds the four border colours and the four border styles. Integers pass through as
  // they are, so a side colour that was never set stays IntNull.
  for (int i = piBorderTopColor; i <= piBorderLeftStyle; ++i) {
    if (const std::string* t = TextOf(props[i])) values[i] = LengthConv(*t, false, baseWidth, emSize, exSize, 0);
    else if (const int32_t* n = IntOf(props[i])) values[i] = *n;
    else values[i] = 0;
  }
  // A side without a style has no width, whatever its width property says.
  for (int side = 0; side < 4; ++side) {
    const int w = piBorderTopWidth + side;
    values[w] = StyleNumber(props[piBorderTopStyle + side]) == bssNone
                    ? 0
                    : BorderWidth(props[w], baseWidth, emSize, exSize);
  }
  length(piWidth, baseWidth, Auto, Auto);
  if (values[piWidth] == Auto) ++autoCount;
  length(piHeight, baseHeight, 0, 0);
  // A percentage height includes padding and border, so these are taken off: 50% of 400 is 200,
  // and with paddings of 10 and borders of 2 on both sides 176 remain. The paddings and border
  // widths must therefore be computed before this point.
  if (const std::string* t = TextOf(props[piHeight]); t && css::Contains(*t, "%"))
    values[piHeight] -= values[piPaddingTop] + values[piPaddingBottom] + values[piBorderTopWidth] +
                        values[piBorderBottomWidth];
  length(piTop, baseHeight, Auto, Auto);
  length(piBottom, baseWidth, Auto, Auto);
  length(piRight, baseWidth, Auto, Auto);
  length(piLeft, baseWidth, Auto, Auto);
}

// Writes the four offsets only. An unset offset is -1 here, where GetBoxValues gives Auto.
void TProperties::GetPositionValues(int emSize, int exSize, TBoxValues& values) const {
  for (int i = piTop; i <= piLeft; ++i) {
    if (IsText(i)) values[i] = LengthConv(Text(i), false, -100, emSize, exSize, 0);
    else if (const int32_t* n = IntOf(Props[i])) values[i] = *n == IntNull ? -1 : *n;
    else values[i] = -1;
  }
}

// The default value applies to text alone. An unset property comes back as IntNull, so the caller
// can tell it from a length of 0.
int TProperties::BoxLength(int index, int base, int emSize, int exSize, int defaultValue) const {
  if (IsText(index)) return LengthConv(Text(index), false, base, emSize, exSize, defaultValue);
  if (const int32_t* n = IntOf(Props[index])) return *n;
  return IntNull;
}

// Fills margins, border widths, width and height; paddings and offsets in the array are left as
// they were.
void TProperties::GetObjectBoxValues(int base, int emSize, int exSize, TBoxValues& values) const {
  for (int i = piMarginTop; i <= piMarginLeft; ++i) values[i] = BoxLength(i, base, emSize, exSize, 0);
  for (int side = 0; side < 4; ++side) {
    const int w = piBorderTopWidth + side;
    values[w] =
        StyleNumber(Props[piBorderTopStyle + side]) == bssNone ? 0 : BorderWidth(Props[w], base, emSize, exSize);
  }
  values[piWidth] = BoxLength(piWidth, base, emSize, exSize, Auto);
  values[piHeight] = BoxLength(piHeight, base, emSize, exSize, Auto);
}

void TProperties::GetBoxProps(TBoxProps& values) const {
  for (int i = piBackgroundColor; i <= piLeft; ++i) values[i] = Props[i];
  // The border styles were just copied as text or IntNull; this pass replaces them with numbers,
  // and anything that is not text becomes bssNone.
  for (int i = piBorderTopStyle; i <= piBorderLeftStyle; ++i)
    values[i] = int32_t{IsText(i) ? BorderStyleFromString(Text(i)) : bssNone};
}

// Lays a rule over the current values. A later rule replaces an earlier one, so the caller must
// merge from general to specific. The cached font is not dropped, so merging belongs before the
// first GetFont, or ClearFont must follow.
void TProperties::Merge(const TProperties& rule) {
  for (int i = 0; i < PropCount; ++i) {
    const TPropValue& v = rule.Props[i];
    if (std::holds_alternative<std::monostate>(v)) continue;
    if (IsBox(i) && !BoxValueSet(v)) continue;
    Props[i] = v;
    // From here on SetAttribute leaves the property alone and Update no longer takes it from a
    // parent.
    Assigned[i] = true;
    if (!HasLinkFonts || !LinkFonts) continue;
    for (ThtFontInfo& info : LinkFonts->Ar) {
      const std::string* t = TextOf(v);
      switch (i) {
        case piFontFamily:
          if (t && !t->empty()) ReadFontName(*t, info.iName);
          break;
        case piFontSize:
          // A size given as text is converted against each link font's own size, so the link fonts
          // may end up with different sizes.
          info.iSize = t ? FontSizeConv(*t, info.iSize) : SizeOf(v);
          break;
        case piFontStyle:
          if (t && (*t == "italic" || *t == "oblique")) info.iStyle |= fsItalic;
          else if (t && *t == "normal") info.iStyle &= ~static_cast<unsigned>(fsItalic);
          break;
        case piFontWeight:
          if (t && css::Contains(*t, "bold")) {
            info.iStyle |= fsBold;
          } else if (t && css::Contains(*t, "normal")) {
            info.iStyle &= ~static_cast<unsigned>(fsBold);
          } else {
            double number = 0;
            // The comma expression stores the integer and then yields true, so that 0 also counts
            // as a number.
            if ((t && css::TextToNumber(*t, number)) || (IntOf(v) && (number = *IntOf(v), true)))
              if (number >= 600) info.iStyle |= fsBold;
          }
          break;
        case piTextDecoration:
          if (t && *t == "underline") info.iStyle |= fsUnderline;
          else if (t && *t == "line-through") info.iStyle |= fsStrikeOut;
          else if (t && *t == "none") info.iStyle &= ~static_cast<unsigned>(fsUnderline | fsStrikeOut);
          break;
        case piLetterSpacing:
          info.iCharExtra = v;
          break;
        case piColor:
          if (const int32_t* c = IntOf(v)) info.iColor = *c;
          break;
        case piBackgroundColor:
          if (const int32_t* c = IntOf(v)) info.ibgColor = *c;
          break;
        default:
          break;
      }
    }
  }
}

// The stack takes ownership. The reference stays good while the stack grows, because only the
// pointers move; it ends when the entry is deleted.
TProperties& TPropStack::Add(std::unique_ptr<TProperties> props) {
  Items.push_back(std::move(props));
  return *Items.back();
}

// An index out of range is moved to the nearest end: with four entries, 99 appends and -3 inserts
// at the front.
TProperties& TPropStack::Insert(int index, std::unique_ptr<TProperties> props) {
  index = std::clamp(index, 0, Count());
  return **Items.insert(Items.begin() + index, std::move(props));
}

// Destroys the object, so references to it must not be used afterwards. An index out of range does
// nothing.
void TPropStack::Delete(int index) {
  if (index >= 0 && index < Count()) Items.erase(Items.begin() + index);
}

// Looks for this very object by address, not for one with equal values, starting from the top of
// the stack.
int TPropStack::IndexOf(const TProperties& props) const {
  for (int i = Last(); i >= 0; --i)
    if (Items[i].get() == &props) return i;
  return -1;
}
