/*
 * Turns form tags into controls backed by host windows, sizes and prints them, and carries their
 * values to and from name=value strings. MakeFormControls builds a control, whose constructor
 * finds or makes its form and asks the document's ControlHost for a window; the form then owns the
 * control, and the tag's style is applied. At layout ThtmlForm::SizeControls measures the members.
 * User events enter through FocusEntered, Clicked and the key methods and leave through the
 * document's handlers. SubmitForm gathers the members' strings for SubmitRoute. A control may have
 * no window, so WinControl is tested before it is used.
 */
#include "FormControls.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "Attributes.h"
#include "FontRuns.h"
#include "ImageObj.h"
#include "PictureDrawing.h"
#include "Pictures.h"
#include "SectionList.h"
#include "StyleFonts.h"
#include "StyleProperties.h"
#include "TextUtils.h"
#include "ViewerHelpers.h"

namespace {
constexpr int ParkedLeft = ParkedControlLeft;
// The width of an edit's window from its constructor until SetSize measures it.
constexpr int EditDefaultWidth = 120;
constexpr int EditExtraWidth = 23;   // frame and margins beside SIZE characters
constexpr int ButtonExtraWidth = 20;
constexpr int ButtonExtraHeight = 8;
constexpr int ListExtraWidth = 10;
constexpr int MemoExtra = 5;
constexpr int MinRequested = 10;     // requested sizes below this are not taken
constexpr int CheckSide = 13;
constexpr int RadioWidth = 13, RadioHeight = 14, RadioLargeSide = 16, LargeScreenPpi = 100;
// SaveState remembers the selection of this many leading items, indices 0 to 50, and CheckChange
// compares the same ones, so the two loops must keep the same bound.
constexpr size_t SavedSelectionCount = 51;
constexpr int StyleBase = 100;       // percentages of a control's style are of this
constexpr int PrintTextInset = 4, PrintPlainInset = 2;

bool SameText(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

const TAttribute* Attr(const TAttributeList& a, THtmlSymbol s) { return a.Find(s); }

// A 64-bit size cut to what a window can be.
int Side(long long v) { return static_cast<int>(std::clamp<long long>(v, 0, MaxControlSide)); }

// Tells a style value that was set from one left out: an empty variant, IntNull and Auto count as
// not given, while a string such as "50%" counts as given. ApplyControlStyle relies on this to
// keep the control's earlier spaces and sizes.
bool GivenValue(const TPropValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return false;
  if (const auto* i = std::get_if<int32_t>(&v)) return *i != IntNull && *i != Auto;
  return true;
}
// The percent sign has to be looked for in the original text, as the computed integer no longer
// shows it.
bool PercentText(const TPropValue& v) {
  const auto* t = std::get_if<std::string>(&v);
  return t && t->find('%') != std::string::npos;
}

// Callers need not test for a document or for its Invalidate handler.
void Invalidate(TSectionList* document) {
  if (document && document->Invalidate) document->Invalidate();
}
}  // namespace

// Reads SIZE in two ways. A whole number from 1 up, after leading blanks, is taken as it is: " 30"
// gives 30. Otherwise a text holding both a blank and a comma gives the number before whichever
// comes first, so "25, 3" gives 25 and "x, 3" gives 20. The rest, such as "", "0" or "30px", gives
// 15.
int ReadEditSize(const std::string& value) {
  const std::string text = value;
  long long n = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Capping at INT_MAX after each digit keeps a long run of digits from overflowing and makes
    // the later cast to int exact.
    n = std::min<long long>(n * 10 + (text[i] - '0'), INT_MAX);
    digits = true;
    ++i;
  }
  if (digits && i == text.size() && n >= 1) return static_cast<int>(n);
  const size_t blank = text.find(' '), comma = text.find(',');
  if (blank != std::string::npos && comma != std::string::npos) {
    const std::string first = text.substr(0, std::min(blank, comma));
    long long m = 0;
    bool ok = !first.empty();
    for (char c : first) {
      if (!std::isdigit(static_cast<unsigned char>(c))) ok = false;
      else m = std::min<long long>(m * 10 + (c - '0'), INT_MAX);
    }
    return ok ? static_cast<int>(m) : 20;
  }
  return 15;
}

// --- Options --------------------------------------------------------------------------------

std::string ThtOptionStringList::Value(int index) const {
  // An index outside the list gives an empty value instead of reading past the end, so a window's
  // item index can be passed straight in.
  return index >= 0 && index < static_cast<int>(Options.size()) ? Options[index].Value : std::string();
}
bool ThtOptionStringList::Selected(int index) const {
  return index >= 0 && index < static_cast<int>(Options.size()) && Options[index].Selected;
}

// --- The base -------------------------------------------------------------------------------

TFormControlObj::TFormControlObj(TSectionList* document, ThtmlForm*& currentForm, const TAttributeList& attributes,
                                 int position)
    : Position(position), Document(document) {
  // A repeated attribute leaves its last value. What concerns one kind of control, such as SIZE or
  // CHECKED, is looked up by the derived constructors.
  for (int i = 0; i < attributes.Count(); ++i) {
    const TAttribute& a = attributes[i];
    switch (a.Symbol) {
      case sym::Title: Title = a.Value; break;
      case sym::Name: ControlName = a.Value; break;
      case sym::Value: ControlValue = a.Value; break;
      case sym::OnClick: OnClickText = a.Value; break;
      case sym::ID: ID = a.Value; break;
      case sym::OnFocus: OnFocusText = a.Value; break;
      case sym::OnBlur: OnBlurText = a.Value; break;
      case sym::OnChange: OnChangeText = a.Value; break;
      case sym::TabIndex:
        // Numbers below 1 ask for no place in the tab order. The request carries the control and
        // not its window, which the derived constructor makes later.
        if (a.Number >= 1 && document) document->AddTabRequest(a.Number, this);
        break;
      // Being present is enough to disable the control; just "no", in any case, and "0" turn it
      // off.
      case sym::Disabled: Disabled = !(SameText(a.Value, "no") || a.Value == "0"); break;
      case sym::ReadOnly: ReadOnlyFlag = true; break;
      default: break;
    }
    // The last attribute with a code page decides; Wide and NameIs convert with it, while the
    // fields above stay bytes.
    if (a.CodePage != 0) CodePage = a.CodePage;
  }
  if (!ID.empty() && document && document->NameTable) document->NameTable->AddObject(UpperCase(ID), this);
  AttributeLines = attributes.AsNameValueList();
  // A control outside a form gets a form without attributes. currentForm is the caller's variable,
  // so the controls that follow join the same form.
  if (!currentForm && document) currentForm = new ThtmlForm(document, nullptr);
  FormOfControl = currentForm;
  // The document's list does not own the control; the form does, through FormMembers.
  if (document) document->FormControls.push_back(this);
}

// The document empties its FormControls when it frees its forms.
TFormControlObj::~TFormControlObj() = default;

// Derived constructors call this once the base has read the attributes, since Disabled comes from
// there. Without a document or a host, or when the host makes nothing, WinControl stays null and
// the control goes on without a window. The window keeps the size the host gave it but is parked
// at ParkedLeft.
void TFormControlObj::MakeWindow(const TControlParams& params) {
  if (!Document || !Document->ControlHost) return;
  TControlParams s = params;
  s.Disabled = Disabled;
  WinControl = Document->ControlHost->MakeControl(*this, s);
  if (WinControl) WinControl->SetBounds(ParkedLeft, 0, WinControl->Width(), WinControl->Height());
}

std::u16string TFormControlObj::Wide(const std::string& bytes) const { return MultiToWide(CodePage, bytes); }

// Converts the text to the control's code page, so that it goes next to the name, which is kept as
// bytes.
std::string TFormControlObj::NameIs(const std::u16string& text) const {
  return ControlName + "=" + WideToMulti(CodePage, text);
}

// Leaves the canvas set to the control's font, as TextWidthOf does too.
int TFormControlObj::TextHeightA(TCanvas& canvas) const {
  canvas.Font = ControlFont;
  return canvas.TextHeight("A");
}

int TFormControlObj::TextWidthOf(TCanvas& canvas, const std::u16string& text) const {
  canvas.Font = ControlFont;
  return TextWidthW(canvas, text, static_cast<int>(text.size()));
}

// The base has nothing to submit. Callers ask an override with index 0, 1, 2 and so on until it
// gives false; true with an empty text means there is nothing at this index but the walk goes on.
bool TFormControlObj::GetSubmission(int, std::string&) { return false; }

void TFormControlObj::FireChange() {
  if (Document && Document->ObjectChange) Document->ObjectChange(*this, OnChangeText);
}

// Keeps what the control had wherever the style gives nothing. The order of the steps matters:
// margins replace the spaces, border widths are then added to them, and the height is reduced by
// the borders found on the way.
void TFormControlObj::ApplyControlStyle(TProperties& properties) {
  TBoxValues values{};
  properties.GetObjectBoxValues(StyleBase, properties.EmSize, properties.ExSize, values);
  const auto& p = properties.Props;
  if (GivenValue(p[piMarginLeft])) SpaceLeft = values[piMarginLeft];
  if (GivenValue(p[piMarginRight])) SpaceRight = values[piMarginRight];
  if (GivenValue(p[piMarginTop])) SpaceTop = values[piMarginTop];
  if (GivenValue(p[piMarginBottom])) SpaceBottom = values[piMarginBottom];
  // Borders count as space around the window: a left margin of 4 and a left border of 2 make
  // SpaceLeft 6. The top and bottom widths are also kept by themselves for the height below.
  if (properties.HasBorderStyle() && properties.GetBorderStyle() != bssNone) {
    SpaceLeft += std::max(0, values[piBorderLeftWidth]);
    SpaceRight += std::max(0, values[piBorderRightWidth]);
    BorderTop = std::max(0, values[piBorderTopWidth]);
    BorderBottom = std::max(0, values[piBorderBottomWidth]);
    SpaceTop += BorderTop;
    SpaceBottom += BorderBottom;
  }
  if (GivenValue(p[piWidth]) && values[piWidth] > 0) {
    // Percentages were worked out against StyleBase, 100, so "40%" arrives as the number 40 and
    // stays a percentage. One above 100 is dropped, and SetSize then falls back to the control's
    // natural width.
    WidthInPercent = PercentText(p[piWidth]);
    RequestedWidth = values[piWidth];
    if (WidthInPercent && RequestedWidth > 100) {
      WidthInPercent = false;
      RequestedWidth = 0;
    }
  }
  // The style's height includes the borders: 30 with borders of 2 above and below asks for a
  // window 26 high.
  if (GivenValue(p[piHeight]) && values[piHeight] > 0) RequestedHeight = values[piHeight] - BorderTop - BorderBottom;
  TAlignValue align;
  if (properties.GetVertAlign(align)) Align = static_cast<TObjectAlign>(align);
  // clNone stands for no background in the style: edit, list and text area windows then keep their
  // colour, and their printed boxes are filled with white.
  BkColor = properties.Assigned[piBackgroundColor] ? properties.GetBackgroundColor() : clNone;
  if (std::unique_ptr<htmlview::TMyFont> font = properties.GetFont()) {
    ControlFont.Name = font->Name;
    ControlFont.Height = std::abs(font->Height);
    ControlFont.Style = font->Style;
    ControlFont.Color = font->Color == clNone ? clBlack : font->Color;
  }
  if (WinControl) WinControl->SetFont(ControlFont);
}

// A print copy reports nothing. SaveState comes last, so that FocusLeft compares with the value as
// the handlers left it, and is skipped when there is no change text.
void TFormControlObj::FocusEntered() {
  if (!Document || Document->PrintCopy) return;
  HasFocus = true;
  Invalidate(Document);
  if (Document->OnControlEnter) Document->OnControlEnter(this, nullptr);
  if (Document->ObjectFocus && !OnFocusText.empty()) Document->ObjectFocus(*this, OnFocusText);
  if (!OnChangeText.empty()) SaveState();
}

// The change is reported before the blur. CheckChange needs the state FocusEntered saved, hence
// the same test of OnChangeText in both.
void TFormControlObj::FocusLeft() {
  HasFocus = false;
  if (!OnChangeText.empty()) CheckChange();
  if (Document && Document->ObjectBlur && !OnBlurText.empty()) Document->ObjectBlur(*this, OnBlurText);
  Invalidate(Document);
}

// Overrides call this for the report to ObjectClick and add their own action.
void TFormControlObj::Clicked() {
  if (Document && Document->ObjectClick) Document->ObjectClick(*this, OnClickText);
}

void TFormControlObj::PointerMoved(unsigned shift, int x, int y) {
  if (Document && Document->ControlPointerMove) Document->ControlPointerMove(*this, shift, x, y);
}

// True means that the form used the key; without a form it is false.
bool TFormControlObj::KeyDown(int key, unsigned shift) {
  return FormOfControl && FormOfControl->ControlKeyDown(*this, key, shift);
}

bool TFormControlObj::KeyPress(int key) { return FormOfControl && FormOfControl->ControlKeyPress(*this, key); }

// --- Image buttons --------------------------------------------------------------------------

TImageFormControlObj::TImageFormControlObj(TSectionList* document, ThtmlForm*& currentForm,
                                           const TAttributeList& attributes, int position)
    : TFormControlObj(document, currentForm, attributes, position) {
  TControlParams params;
  params.Kind = TControlKind::FocusButton;
  MakeWindow(params);
  // The window is a single parked pixel that can take the focus in Clicked; the style goes to
  // Image instead.
  if (WinControl) WinControl->SetBounds(ParkedLeft, 0, 1, 1);
}

// After a click gives two strings: for the name "map" and the point 12, 7 they are "map.x=12" and
// "map.y=7", without a name "x=12" and "y=7". A negative XPos means that no click is pending, so
// an image button that did not cause the submission adds nothing. The point is cleared with the
// second string, as the first still needs YPos to follow.
bool TImageFormControlObj::GetSubmission(int index, std::string& text) {
  if (XPos < 0 || index > 1) return false;
  const std::string prefix = ControlName.empty() ? std::string() : ControlName + ".";
  if (index == 0) {
    text = prefix + "x=" + std::to_string(XPos);
  } else {
    text = prefix + "y=" + std::to_string(YPos);
    XPos = YPos = -1;  // a click submits once
  }
  return true;
}

// XTmp and YTmp must hold the point before this runs. They are copied to XPos and YPos ahead of
// SubmitForm, because GetSubmission reads those during that call. A disabled button does not
// submit.
void TImageFormControlObj::Clicked() {
  if (WinControl && WinControl->CanFocus()) WinControl->SetFocus();
  TFormControlObj::Clicked();
  XPos = XTmp;
  YPos = YTmp;
  if (!Disabled && FormOfControl) FormOfControl->SubmitForm(nullptr);
}

void TImageFormControlObj::ApplyControlStyle(TProperties& properties) {
  if (Image) Image->ApplyStyle(properties);
}

// --- Hidden fields --------------------------------------------------------------------------

bool THiddenFormControlObj::GetSubmission(int index, std::string& text) {
  if (index != 0) return false;
  text = ControlName + "=" + ControlValue;
  return true;
}

// A hidden field has no text in a window: ControlValue itself is what is submitted and restored,
// without conversion.
void THiddenFormControlObj::SetValueFromData(int, const std::string& value) { ControlValue = value; }

// --- Edits ----------------------------------------------------------------------------------

TEditFormControlObj::TEditFormControlObj(TSectionList* document, ThtmlForm*& currentForm,
                                         const TAttributeList& attributes, int position, const std::string& typ,
                                         bool borderless)
    : TFormControlObj(document, currentForm, attributes, position) {
  TControlParams params;
  params.Kind = TControlKind::Edit;
  // A typ of "file" makes an ordinary edit here; its browse button is made by MakeFormControls.
  params.Password = typ == "password";
  params.Borderless = borderless;
  params.ReadOnly = ReadOnlyFlag;
  if (const TAttribute* size = Attr(attributes, sym::Size)) EditSize = ReadEditSize(size->Value);
  if (const TAttribute* max = Attr(attributes, sym::MaxLength)) params.MaxLength = std::max(0, max->Number);
  MakeWindow(params);
  if (WinControl) {
    WinControl->SetBounds(ParkedLeft, 0, EditDefaultWidth, WinControl->Height());
    WinControl->SetText(Wide(ControlValue));
  }
}

void TEditFormControlObj::ApplyControlStyle(TProperties& properties) {
  TFormControlObj::ApplyControlStyle(properties);
  if (WinControl && BkColor != clNone) WinControl->SetColor(BkColor);
}

void TEditFormControlObj::SaveState() {
  if (WinControl) SavedText = WinControl->Text();
}
void TEditFormControlObj::CheckChange() {
  if (WinControl && WinControl->Text() != SavedText) FireChange();
}
// ControlValue still holds the VALUE attribute, since typing changes just the window's text, so
// this brings back the page's text.
void TEditFormControlObj::ResetValue() {
  if (WinControl) WinControl->SetText(Wide(ControlValue));
}
// An edit gives one string even when it is blank: a field q without text gives "q=".
bool TEditFormControlObj::GetSubmission(int index, std::string& text) {
  if (index != 0 || !WinControl) return false;
  text = NameIs(WinControl->Text());
  return true;
}
void TEditFormControlObj::SetValueFromData(int, const std::string& value) {
  if (WinControl) WinControl->SetText(Wide(value));
}

// A percentage width parks the window at a token 10 pixels, a requested width of at least
// MinRequested is taken, and otherwise the characters decide: SIZE 20 with characters of 7 pixels
// gives 7 * 20 + 23 = 163.
void TEditFormControlObj::SetSize(TCanvas& canvas) {
  if (!WinControl) return;
  canvas.Font = ControlFont;
  // The average character width, as the font's metrics give it.
  static const std::string sample = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Adding half of the 52 letters rounds to the nearest pixel: a sample 390 wide gives (390 + 26)
  // / 52 = 8.
  CharWidth = (canvas.TextWidth(sample) + 26) / 52;
  int width;
  if (WidthInPercent)
    width = 10;
  else if (RequestedWidth >= MinRequested)
    width = RequestedWidth;
  else
    width = Side(static_cast<long long>(CharWidth) * EditSize + EditExtraWidth);
  // A requested height can enlarge an edit but not press it below its text height or 10 pixels.
  const int height = std::max(RequestedHeight, std::max(TextHeightA(canvas), MinRequested));
  WinControl->SetBounds(WidthInPercent ? ParkedLeft : WinControl->Left(), WinControl->Top(), width, Side(height));
}

namespace {
// The box of a printed field: a sunken frame in the colour when the window
// has a border, else a plain box; answers the text's inset.
int PrintFieldBox(TCanvas& canvas, const TControlWindow* window, TColor color, int x, int y, int w, int h) {
  const TColor fill = color == clNone ? clWhite : color;
  // Without a window the frame is drawn as well. Callers set their text in by the answer, 4 within
  // a frame and 2 in a plain box.
  if (!window || window->HasBorder()) {
    DrawControlFrame(canvas, x, y, x + w, y + h, false, false, fill);
    return PrintTextInset;
  }
  FillRectColor(canvas, x, y, x + w, y + h, fill);
  return PrintPlainInset;
}

// The canvas state is saved and restored around the clip, font and brush changes; without that one
// field's clip would cut what is drawn next. The transparent mode and clear brush let the box's
// fill show behind the letters.
void PrintClippedText(TCanvas& canvas, const TFont& font, int left, int top, const TRect& box,
                      const std::u16string& text) {
  canvas.SaveState();
  canvas.IntersectClipRect(box);
  canvas.Font = font;
  canvas.BkMode = TBkMode::bmTransparent;
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.TextOut(left, top, WideToUtf8(text));
  canvas.RestoreState();
}
}  // namespace

// Centres one line of text: with a height of 24 and text of 16 it starts at y + 4. In a framed
// field the clip lies 4 in from the sides and 2 from top and bottom.
void TEditFormControlObj::DrawForPrint(TCanvas& canvas, int x, int y) {
  const int w = Width(), h = Height();
  const int inset = PrintFieldBox(canvas, WinControl.get(), BkColor, x, y, w, h);
  canvas.Font = ControlFont;
  const int th = canvas.TextHeight("A");
  const TRect box = Rect(x + inset, y + inset / 2, x + w - inset, y + h - inset / 2);
  PrintClippedText(canvas, ControlFont, x + inset, y + (h - th) / 2, box, WinControl ? WinControl->Text() : u"");
}

// --- Buttons --------------------------------------------------------------------------------

TButtonFormControlObj::TButtonFormControlObj(TSectionList* document, ThtmlForm*& currentForm,
                                             const TAttributeList& attributes, int position, int which)
    : TFormControlObj(document, currentForm, attributes, position), Which(which) {
  // The numbers are shared with Clicked and MakeFormControls: 0 submits, 1 resets, 3 browses for a
  // file, and others are plain buttons.
  switch (which) {
    case 0: Caption = ControlValue.empty() ? u"Submit" : Wide(ControlValue); break;
    case 1: Caption = ControlValue.empty() ? u"Reset" : Wide(ControlValue); break;
    case 3:
      // The browse button is built from the same attributes as its edit, so it drops the name,
      // value and ID, which belong to the edit.
      Caption = u"Browse...";
      ControlName.clear();
      ControlValue.clear();
      ID.clear();
      break;
    default: Caption = ControlValue.empty() ? u"Button" : Wide(ControlValue);
  }
  TControlParams params;
  params.Kind = TControlKind::Button;
  params.Caption = Caption;
  MakeWindow(params);
}

// The click is reported first, so a handler runs before the form is submitted or reset.
void TButtonFormControlObj::Clicked() {
  TFormControlObj::Clicked();
  switch (Which) {
    case 0:
      if (FormOfControl) {
        if (ControlName.empty()) {
          FormOfControl->SubmitForm(nullptr);
        } else {
          // A named button adds its own pair, which tells the receiver which of several buttons
          // was used. It holds the VALUE attribute and not the default caption, so a button "go"
          // without VALUE gives "go=".
          const std::string value = ControlName + "=" + ControlValue;
          FormOfControl->SubmitForm(&value);
        }
      }
      break;
    case 1:
      if (FormOfControl) FormOfControl->ResetForm();
      break;
    case 3:
      if (Document && Document->FileBrowse && MyEdit && MyEdit->WinControl) {
        // The handler works on bytes in the edit's code page, and whatever name holds afterwards
        // becomes the edit's text. MyEdit is set by MakeFormControls once both controls exist.
        std::string name = WideToMulti(MyEdit->CodePage, MyEdit->WinControl->Text());
        Document->FileBrowse(*MyEdit, name);
        MyEdit->WinControl->SetText(MultiToWide(MyEdit->CodePage, name));
      }
      break;
    default: break;
  }
}

// A button is at least a text line plus 8 high. Its width is the caption's plus 20, so 45 gives
// 65, unless a fixed width of 10 or more is requested; a percentage is not used here.
void TButtonFormControlObj::SetSize(TCanvas& canvas) {
  if (!WinControl) return;
  const int minHeight = TextHeightA(canvas) + ButtonExtraHeight;
  const int height = RequestedHeight < minHeight ? minHeight : RequestedHeight;
  const int width = RequestedWidth < MinRequested || WidthInPercent
                        ? Side(static_cast<long long>(TextWidthOf(canvas, Caption)) + ButtonExtraWidth)
                        : RequestedWidth;
  WinControl->SetBounds(WinControl->Left(), WinControl->Top(), width, Side(height));
}

void TButtonFormControlObj::DrawForPrint(TCanvas& canvas, int x, int y) {
  const int w = Width(), h = Height();
  const bool monochrome = Document && Document->PrintBlackText && Document->PrintMonochrome;
  // The area is multiplied in 64 bits, with negative sides taken as 0, so that a large button
  // cannot wrap round to a small number and pass the limit.
  if (!monochrome && WinControl && static_cast<uint64_t>(std::max(w, 0)) * std::max(h, 0) <= MaxPicturePixels) {
    // Rendered at the first print and kept for later ones.
    if (!PrintBitmap) PrintBitmap = WinControl->Render();
    if (PrintBitmap) {
      PrintBitmapDib(canvas, x, y, w, h, PrintBitmap.get());
      return;
    }
  }
  // A monochrome page, or a picture too large to keep: a framed caption.
  DrawControlFrame(canvas, x, y, x + w, y + h, true, false, clWhite);
  canvas.Font = ControlFont;
  const std::string caption = WideToUtf8(Caption);
  // Centring the caption: 60 pixels of text in a width of 100 start at x + 20.
  const int tw = canvas.TextWidth(caption), th = canvas.TextHeight("A");
  PrintClippedText(canvas, ControlFont, x + (w - tw) / 2, y + (h - th) / 2, Rect(x, y, x + w, y + h), Caption);
}

// --- Check boxes ----------------------------------------------------------------------------

TCheckBoxFormControlObj::TCheckBoxFormControlObj(TSectionList* document, ThtmlForm*& currentForm,
                                                 const TAttributeList& attributes, int position)
    : TFormControlObj(document, currentForm, attributes, position) {
  // A box without VALUE submits "on", as is usual in HTML forms.
  if (ControlValue.empty()) ControlValue = "on";
  Align = oaBaseline;
  WasChecked = Attr(attributes, sym::Checked) != nullptr;
  TControlParams params;
  params.Kind = TControlKind::CheckBox;
  MakeWindow(params);
  if (WinControl) {
    WinControl->SetBounds(ParkedLeft, 0, CheckSide, CheckSide);
    WinControl->SetChecked(WasChecked);
  }
}

void TCheckBoxFormControlObj::SaveState() {
  if (WinControl) SavedChecked = WinControl->Checked();
}
void TCheckBoxFormControlObj::CheckChange() {
  if (WinControl && WinControl->Checked() != SavedChecked) FireChange();
}
void TCheckBoxFormControlObj::ResetValue() {
  if (WinControl) WinControl->SetChecked(WasChecked);
}
// An unchecked box gives false at once and so leaves no string at all.
bool TCheckBoxFormControlObj::GetSubmission(int index, std::string& text) {
  if (index != 0 || !WinControl || !WinControl->Checked()) return false;
  text = ControlName + "=" + ControlValue;
  return true;
}
// Can check the box but not uncheck it, which is why RestoreValues calls ClearValue first.
void TCheckBoxFormControlObj::SetValueFromData(int, const std::string& value) {
  if (WinControl && SameText(value, ControlValue)) WinControl->SetChecked(true);
}
void TCheckBoxFormControlObj::ClearValue() {
  if (WinControl) WinControl->SetChecked(false);
}

void TCheckBoxFormControlObj::DrawForPrint(TCanvas& canvas, int x, int y) {
  const int w = Width(), h = Height();
  DrawControlFrame(canvas, x, y, x + w, y + h, false, false, Disabled ? clBtnFace : clWhite);
  if (WinControl && WinControl->Checked()) {
    // Fixed offsets suited to a box of 13: with that height the tick runs from (3, 6) over (5, 8)
    // to (9, 4), relative to the corner.
    canvas.Pen = TPen{clBlack, 1};
    canvas.Polyline({{x + 3, y + h / 2}, {x + 5, y + h / 2 + 2}, {x + 9, y + h / 2 - 2}});
  }
}

// --- Radio buttons --------------------------------------------------------------------------

TRadioButtonFormControlObj::TRadioButtonFormControlObj(TSectionList* document, ThtmlForm*& currentForm,
                                                       const TAttributeList& attributes, int position)
    : TFormControlObj(document, currentForm, attributes, position) {
  Align = oaBaseline;
  WasChecked = Attr(attributes, sym::Checked) != nullptr;
  TControlParams params;
  params.Kind = TControlKind::RadioButton;
  MakeWindow(params);
  if (WinControl) {
    // ControlHost needs no test here: a window exists only if MakeWindow found both a document and
    // a host.
    const bool large = Document->ControlHost->ScreenPpi() > LargeScreenPpi;
    WinControl->SetBounds(ParkedLeft, 0, large ? RadioLargeSide : RadioWidth, large ? RadioLargeSide : RadioHeight);
    WinControl->SetChecked(WasChecked);
  }
  // The group: one checked button at most, one tab stop.
  if (!FormOfControl || ControlName.empty()) return;
  bool earlier = false;
  // This button joins the form after its construction, so the group found holds the earlier ones.
  // If it is checked it unchecks them, in WasChecked too, so that a reset brings back the last
  // button marked CHECKED and no other.
  for (TRadioButtonFormControlObj* other : FormOfControl->RadioGroup(ControlName)) {
    if (other == this) continue;
    earlier = true;
    if (WasChecked) {
      other->WasChecked = false;
      if (other->WinControl) {
        other->WinControl->SetChecked(false);
        other->WinControl->SetTabStop(false);
      }
    }
  }
  // Until a checked button appears the first of the group holds the tab stop; later unchecked ones
  // give theirs up.
  if (WinControl && !WasChecked) WinControl->SetTabStop(!earlier);
}

// Serves both a click and an arrow key, so it sets the check itself where the window has not. The
// rest of the group is unchecked before the click is reported, so that a handler finds the group
// settled.
void TRadioButtonFormControlObj::Clicked() {
  if (WinControl && !WinControl->Checked()) WinControl->SetChecked(true);
  if (WinControl) WinControl->SetTabStop(true);
  if (FormOfControl) FormOfControl->UncheckRadioGroup(*this);
  TFormControlObj::Clicked();
}

void TRadioButtonFormControlObj::CheckFromUser() { Clicked(); }

void TRadioButtonFormControlObj::SaveState() {
  if (WinControl) SavedChecked = WinControl->Checked();
}
void TRadioButtonFormControlObj::CheckChange() {
  if (WinControl && WinControl->Checked() != SavedChecked) FireChange();
}
void TRadioButtonFormControlObj::ResetValue() {
  if (!WinControl) return;
  WinControl->SetChecked(WasChecked);
  if (WasChecked) WinControl->SetTabStop(true);
}
bool TRadioButtonFormControlObj::GetSubmission(int index, std::string& text) {
  if (index != 0 || !WinControl || !WinControl->Checked()) return false;
  text = ControlName + "=" + ControlValue;
  return true;
}
void TRadioButtonFormControlObj::SetValueFromData(int, const std::string& value) {
  if (WinControl && value == ControlValue) WinControl->SetChecked(true);
}

void TRadioButtonFormControlObj::DrawForPrint(TCanvas& canvas, int x, int y) {
  // The printed circle has a fixed size and does not follow the window's, which may be 16.
  constexpr int Side14 = 14;
  const bool monochrome = Document && Document->PrintMonochrome;
  canvas.SaveState();
  canvas.Brush = TBrush{Disabled && !monochrome ? clBtnFace : clWhite, TBrushStyle::bsSolid};
  canvas.Pen = TPen{monochrome ? clBlack : clBtnShadow, monochrome ? 1 : 2};
  canvas.Ellipse(x, y, x + Side14, y + Side14);
  // The lower right half of the rim is light.
  canvas.Pen = TPen{monochrome ? clBlack : clSilver, 1};
  std::vector<TPoint> rim;
  // Thirteen points run clockwise from the upper right over the right and the bottom to the lower
  // left, as y grows downwards. At 0 degrees 6.5 rounds to 7, which puts the point at x + 14, y +
  // 7.
  for (int degrees = -45; degrees <= 135; degrees += 15) {
    const double a = degrees * 3.14159265358979 / 180;
    rim.push_back({x + Side14 / 2 + static_cast<int>(std::lround(6.5 * std::cos(a))),
                   y + Side14 / 2 + static_cast<int>(std::lround(6.5 * std::sin(a)))});
  }
  canvas.Polyline(rim);
  if (WinControl && WinControl->Checked()) {
    canvas.Brush = TBrush{clBlack, TBrushStyle::bsSolid};
    canvas.Pen = TPen{clBlack, 1};
    canvas.Ellipse(x + 5, y + 5, x + 9, y + 9);
  }
  canvas.RestoreState();
}

// --- List boxes -----------------------------------------------------------------------------

TListBoxFormControlObj::TListBoxFormControlObj(TSectionList* document, ThtmlForm*& currentForm,
                                               const TAttributeList& attributes, int position, int)
    : TFormControlObj(document, currentForm, attributes, position) {}

// The unused last parameter just tells the constructors apart: the int one leaves the window to
// the derived drop-down box, this one makes a list box window.
TListBoxFormControlObj::TListBoxFormControlObj(TSectionList* document, ThtmlForm*& currentForm,
                                               const TAttributeList& attributes, int position, bool)
    : TFormControlObj(document, currentForm, attributes, position) {
  TControlParams params;
  params.Kind = TControlKind::ListBox;
  params.Multiple = Attr(attributes, sym::Multiple) != nullptr;
  // At least one row, and bounded above so that the height worked out in SetSize stays small in 64
  // bits. Without SIZE the number is chosen in SetSize.
  if (const TAttribute* size = Attr(attributes, sym::Size)) VisibleRows = std::clamp(size->Number, 1, MaxControlSide);
  MakeWindow(params);
}

// Texts and Options grow together, so one index serves both and the window's items. An empty text
// is kept as one blank. The value is the text in the control's code page unless an attribute line
// gives another: "VALUE=7" makes it "7", and the first such line wins.
void TListBoxFormControlObj::AddOption(std::u16string text, bool selected, const std::vector<std::string>& attributes) {
  if (text.empty()) text = u" ";
  TOptionObj option;
  option.Selected = selected;
  option.Attributes = attributes;
  option.Value = WideToMulti(CodePage, text);
  for (const std::string& line : attributes)
    if (line.size() >= 6 && SameText(line.substr(0, 6), "Value=")) {
      option.Value = line.substr(6);
      break;
    }
  Options.Texts.push_back(std::move(text));
  Options.Options.push_back(std::move(option));
}

// Needs a window; the SetSize methods test for it before calling. WidestOption keeps the greatest
// width met so far, so it does not shrink between layouts. A scroll bar of 17, a widest option of
// 80 and no frame give 17 + 80 + 10 = 107.
int TListBoxFormControlObj::OptionsWidth(TCanvas& canvas, int frame) {
  for (const std::u16string& text : Options.Texts) WidestOption = std::max(WidestOption, TextWidthOf(canvas, text));
  if (WidthInPercent) return 10;  // parked until its section gives it a width
  if (RequestedWidth >= MinRequested) return RequestedWidth;
  return Side(static_cast<long long>(WinControl->ScrollBarWidth()) + WidestOption + ListExtraWidth + frame);
}

void TListBoxFormControlObj::ApplyControlStyle(TProperties& properties) {
  TFormControlObj::ApplyControlStyle(properties);
  if (WinControl && BkColor != clNone) WinControl->SetColor(BkColor);
}

// AddOption changes Options alone, so it is this call that brings the items into the window. It
// then selects the options marked in the page, or makes the first one current if none is marked.
void TListBoxFormControlObj::ResetValue() {
  if (!WinControl) return;
  WinControl->SetItems(Options.Texts);
  bool any = false;
  for (int i = 0; i < Options.Count(); ++i)
    if (Options.Selected(i)) {
      WinControl->SetSelected(i, true);
      any = true;
    }
  if (!any && Options.Count() > 0) WinControl->SetItemIndex(0);
  WinControl->SetTopIndex(0);
}

// Walks through the window's items. An unselected one gives true with an empty text, which callers
// pass over, and false comes after the last: with items 0 and 2 of three selected the answers are
// a pair, an empty text, a pair, then false.
bool TListBoxFormControlObj::GetSubmission(int index, std::string& text) {
  if (!WinControl || index < 0 || index >= WinControl->ItemCount()) return false;
  text = WinControl->Selected(index) ? ControlName + "=" + Options.Value(index) : std::string();
  return true;
}

// index counts the strings restored to this control: number 0 clears the selection and later ones
// add to it. Values must therefore come in order from 0, as RestoreValues passes them.
void TListBoxFormControlObj::SetValueFromData(int index, const std::string& value) {
  if (!WinControl) return;
  if (index == 0)
    for (int i = 0; i < WinControl->ItemCount(); ++i) WinControl->SetSelected(i, false);
  for (int i = 0; i < Options.Count(); ++i)
    if (SameText(Options.Value(i), value)) WinControl->SetSelected(i, true);
}

void TListBoxFormControlObj::SaveState() {
  if (!WinControl) return;
  SavedCount = WinControl->ItemCount();
  SavedSelections.assign(SavedSelectionCount, false);
  for (int i = 0; i < std::min<int>(SavedCount, SavedSelectionCount); ++i) SavedSelections[i] = WinControl->Selected(i);
}

// A different number of items is a change by itself; otherwise the remembered selections are
// compared up to the first difference.
void TListBoxFormControlObj::CheckChange() {
  if (!WinControl) return;
  bool changed = WinControl->ItemCount() != SavedCount;
  for (int i = 0; !changed && i < std::min<int>(SavedCount, SavedSelectionCount); ++i)
    changed = WinControl->Selected(i) != SavedSelections[i];
  if (changed) FireChange();
}

void TListBoxFormControlObj::SetSize(TCanvas& canvas) {
  if (!WinControl) return;
  const int width = OptionsWidth(canvas, 0);
  // A negative number means none is chosen yet: 12 options give 8 rows, 3 give 3 and none gives 1.
  // The choice is kept for later layouts.
  if (VisibleRows < 0) VisibleRows = std::max(1, std::min(8, Options.Count()));
  // This is the height inside the frame, which is added below: 4 rows of 16 and a frame of 4 give
  // a window 68 high.
  const long long client = RequestedHeight >= MinRequested
                               ? RequestedHeight
                               : static_cast<long long>(TextHeightA(canvas)) * VisibleRows;
  WinControl->SetBounds(WidthInPercent ? ParkedLeft : WinControl->Left(), WinControl->Top(), width,
                        Side(client + WinControl->FrameHeight()));
}

void TListBoxFormControlObj::DrawForPrint(TCanvas& canvas, int x, int y) {
  const int w = Width(), h = Height();
  const int inset = PrintFieldBox(canvas, WinControl.get(), BkColor, x, y, w, h);
  if (!WinControl) return;
  canvas.Font = ControlFont;
  const int th = canvas.TextHeight("A");
  const TRect box = Rect(x + inset / 2, y + inset / 2, x + w - inset / 2, y + h - inset / 2);
  int yy = y + inset / 2;
  // Starts at the item scrolled to the top of the window and stops at the first line that would
  // begin below the box; a line cut by the edge is clipped.
  for (int i = WinControl->TopIndex(); i < WinControl->ItemCount() && yy < y + h; ++i, yy += th)
    PrintClippedText(canvas, ControlFont, x + inset, yy, box, WinControl->Item(i));
}

// --- Drop-down boxes ------------------------------------------------------------------------

TComboFormControlObj::TComboFormControlObj(TSectionList* document, ThtmlForm*& currentForm,
                                           const TAttributeList& attributes, int position)
    : TListBoxFormControlObj(document, currentForm, attributes, position, 0) {
  TControlParams params;
  params.Kind = TControlKind::ComboBox;
  MakeWindow(params);
}

void TComboFormControlObj::ResetValue() {
  if (!WinControl) return;
  WinControl->SetItems(Options.Texts);
  int chosen = 0;
  // A drop-down box shows one choice, so the last option marked selected wins. With none marked it
  // is the first, and without options the index is -1, which GetSubmission takes as nothing to
  // submit.
  for (int i = 0; i < Options.Count(); ++i)
    if (Options.Selected(i)) chosen = i;
  WinControl->SetItemIndex(Options.Count() > 0 ? chosen : -1);
}

bool TComboFormControlObj::GetSubmission(int index, std::string& text) {
  if (index != 0 || !WinControl || WinControl->ItemIndex() < 0) return false;
  text = ControlName + "=" + Options.Value(WinControl->ItemIndex());
  return true;
}

// Takes the first option whose value is exactly the same; an unknown value leaves the choice as it
// is.
void TComboFormControlObj::SetValueFromData(int, const std::string& value) {
  if (!WinControl) return;
  for (int i = 0; i < Options.Count(); ++i)
    if (Options.Value(i) == value) {
      WinControl->SetItemIndex(i);
      break;
    }
}

void TComboFormControlObj::SaveState() {
  if (WinControl) SavedIndex = WinControl->ItemIndex();
}
void TComboFormControlObj::CheckChange() {
  if (WinControl && WinControl->ItemIndex() != SavedIndex) FireChange();
}

void TComboFormControlObj::SetSize(TCanvas& canvas) {
  if (!WinControl) return;
  // Unlike the list box, which adds its frame to the height alone, the drop-down box has its frame
  // counted in the natural width.
  const int width = OptionsWidth(canvas, WinControl->FrameWidth());
  const int height = RequestedHeight > MinRequested - 1 ? RequestedHeight : WinControl->Height();
  WinControl->SetBounds(WidthInPercent ? ParkedLeft : WinControl->Left(), WinControl->Top(), width, Side(height));
}

void TComboFormControlObj::DrawForPrint(TCanvas& canvas, int x, int y) {
  const int w = Width(), h = Height();
  DrawControlFrame(canvas, x, y, x + w, y + h, false, false, BkColor == clNone ? clWhite : BkColor);
  if (!WinControl || WinControl->ItemIndex() < 0) return;
  PrintClippedText(canvas, ControlFont, x + 4, y + 4, Rect(x + 2, y + 2, x + w - 2, y + h - 2),
                   WinControl->Item(WinControl->ItemIndex()));
}

// --- Text areas -----------------------------------------------------------------------------

TTextAreaFormControlObj::TTextAreaFormControlObj(TSectionList* document, ThtmlForm*& currentForm,
                                                 const TAttributeList& attributes, int position)
    : TFormControlObj(document, currentForm, attributes, position) {
  // Limits from 1 to MaxControlSide keep the 64-bit products in SetSize above zero and far from
  // overflow.
  if (const TAttribute* rows = Attr(attributes, sym::Rows)) Rows = std::clamp(rows->Number, 1, MaxControlSide);
  if (const TAttribute* cols = Attr(attributes, sym::Cols)) Cols = std::clamp(cols->Number, 1, MaxControlSide);
  if (const TAttribute* wrap = Attr(attributes, sym::Wrap)) {
    const std::string w = UpperCase(wrap->Value);
    // Whatever is neither OFF nor HARD, in any case, wraps softly.
    WrapKind = w == "OFF" ? TWrapKind::Off : w == "HARD" ? TWrapKind::Hard : TWrapKind::Soft;
  }
  TControlParams params;
  params.Kind = TControlKind::Memo;
  params.Wrap = WrapKind;
  params.ReadOnly = ReadOnlyFlag;
  MakeWindow(params);
}

void TTextAreaFormControlObj::ApplyControlStyle(TProperties& properties) {
  TFormControlObj::ApplyControlStyle(properties);
  if (WinControl && BkColor != clNone) WinControl->SetColor(BkColor);
}

void TTextAreaFormControlObj::ResetValue() {
  if (!WinControl) return;
  WinControl->SetText(InitialText);
  WinControl->CaretToStart();
}

bool TTextAreaFormControlObj::GetSubmission(int index, std::string& text) {
  if (index != 0 || !WinControl) return false;
  // Without hard wrapping the window's text goes out as it is. With it the lines are taken as
  // displayed and joined by CR LF, so that the breaks made by wrapping are submitted as real ones.
  if (WrapKind != TWrapKind::Hard) {
    text = NameIs(WinControl->Text());
    return true;
  }
  std::u16string joined;
  const std::vector<std::u16string> lines = WinControl->DisplayedLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += u"\r\n";
    joined += lines[i];
  }
  text = NameIs(joined);
  return true;
}

void TTextAreaFormControlObj::SetValueFromData(int, const std::string& value) {
  if (WinControl) WinControl->SetText(Wide(value));
}

void TTextAreaFormControlObj::SaveState() {
  if (WinControl) SavedText = WinControl->Text();
}
void TTextAreaFormControlObj::CheckChange() {
  if (WinControl && WinControl->Text() != SavedText) FireChange();
}

void TTextAreaFormControlObj::SetSize(TCanvas& canvas) {
  if (!WinControl) return;
  // The client area is ROWS lines by COLS "s" characters; the frame and the
  // scroll bars (vertical always, horizontal without wrapping) come on top.
  const int bar = WinControl->ScrollBarWidth();
  // Two rows of 16 with a frame of 4 give 32 + 5 + 4 = 41; with wrapping off a scroll bar of 17
  // makes it 58. A requested height is taken as the whole window's, with nothing added.
  const long long height = RequestedHeight >= MinRequested
                               ? RequestedHeight
                               : static_cast<long long>(TextHeightA(canvas)) * Rows + MemoExtra +
                                     WinControl->FrameHeight() + (WrapKind == TWrapKind::Off ? bar : 0);
  // For 20 columns of 5 pixels, a frame of 4 and a bar of 17 the width is 100 + 5 + 4 + 17 = 126.
  // A percentage parks the window at a token 50.
  long long width;
  if (WidthInPercent)
    width = 50;
  else if (RequestedWidth >= MinRequested)
    width = RequestedWidth;
  else
    width = static_cast<long long>(TextWidthOf(canvas, u"s")) * Cols + MemoExtra + WinControl->FrameWidth() + bar;
  WinControl->SetBounds(WidthInPercent ? ParkedLeft : WinControl->Left(), WinControl->Top(), Side(width), Side(height));
}

void TTextAreaFormControlObj::DrawForPrint(TCanvas& canvas, int x, int y) {
  const int w = Width(), h = Height();
  const int inset = PrintFieldBox(canvas, WinControl.get(), BkColor, x, y, w, h);
  if (!WinControl) return;
  canvas.Font = ControlFont;
  const int th = canvas.TextHeight("A");
  const TRect box = Rect(x + inset / 2, y + inset / 2, x + w - inset / 2, y + h - inset / 2);
  const std::vector<std::u16string> lines = WinControl->DisplayedLines();
  // Counts from the first displayed line, wherever the window is scrolled, and prints no more than
  // Rows lines.
  for (int i = 0; i < std::min<int>(static_cast<int>(lines.size()), Rows); ++i)
    PrintClippedText(canvas, ControlFont, x + inset, y + inset / 2 + i * th, box, lines[i]);
}

// --- Link focus windows ---------------------------------------------------------------------

TLinkFocus::TLinkFocus(TSectionList* document, int linkID, int tabIndex) : Document(document), LinkID(linkID) {
  // The document and its ControlHost must exist here. The window is one parked pixel that lets a
  // link take the focus and keys.
  TControlParams params;
  params.Kind = TControlKind::FocusButton;
  Window = Document->ControlHost->MakeControl(*this, params);
  if (!Window) return;
  Window->SetBounds(ParkedLeft, 0, 1, 1);
  // A link has no form control, so the request passes the window itself.
  if (tabIndex > 0) Document->AddTabRequest(tabIndex, nullptr, Window.get());
}

// Several runs of text can share a link's ID; the first stands for the link in the handlers. Null
// when no run has the ID.
TFontObj* TLinkFocus::FirstRun() const {
  for (TFontObj* run : Document->LinkFonts)
    if (run->Target().ID == LinkID) return run;
  return nullptr;
}

// Sets the mark on all runs with the link's ID, so that a link split over several runs changes as
// a whole, then asks for a redraw.
void TLinkFocus::SetFocused(bool focused) {
  for (TFontObj* run : Document->LinkFonts)
    if (run->Target().ID == LinkID) run->Focused = focused;
  Invalidate(Document);
}

void TLinkFocus::FocusEntered() {
  SetFocused(true);
  if (Document->OnControlEnter) Document->OnControlEnter(nullptr, FirstRun());
}

void TLinkFocus::FocusLeft() { SetFocused(false); }

// Return goes to LinkEnter and counts as used; another key, or a link without a run or a handler,
// gives false.
bool TLinkFocus::KeyPress(int key) {
  TFontObj* run = FirstRun();
  if (key != ckReturn || !run || !Document->LinkEnter) return false;
  Document->LinkEnter(*run);
  return true;
}

// --- Forms ----------------------------------------------------------------------------------

ThtmlForm::ThtmlForm(TSectionList* document, const TAttributeList* attributes) : Document(document) {
  if (attributes) {
    // Kept to four characters: "get" and "post" stay whole and a longer value is cut.
    if (const TAttribute* m = attributes->Find(sym::Method)) FormMethod = m->Value.substr(0, 4);
    if (const TAttribute* a = attributes->Find(sym::Action)) FormAction = a->Value;
    if (const TAttribute* t = attributes->Find(sym::Target)) FormTarget = t->Value;
    if (const TAttribute* e = attributes->Find(sym::EncType)) FormEncType = e->Value;
  }
  // The document takes the form over and frees it with its other forms, so a form given a document
  // must be made with new and not deleted by its maker.
  if (document) document->Forms.emplace_back(this);
}

// Takes ownership. The order of adding is also the order of submission and of the arrow keys
// within a radio group.
void ThtmlForm::AddControl(std::unique_ptr<TFormControlObj> control) {
  if (!dynamic_cast<THiddenFormControlObj*>(control.get())) ++VisibleControlCount;
  FormMembers.push_back(std::move(control));
}

// Names are compared without regard to case.
std::vector<TRadioButtonFormControlObj*> ThtmlForm::RadioGroup(const std::string& name) const {
  std::vector<TRadioButtonFormControlObj*> group;
  for (const auto& c : FormMembers)
    if (auto* radio = dynamic_cast<TRadioButtonFormControlObj*>(c.get()); radio && SameText(radio->ControlName, name))
      group.push_back(radio);
  return group;
}

// Leaves the given button alone, and does nothing for one without a name. CheckChange then reports
// those buttons whose state differs from the saved one.
void ThtmlForm::UncheckRadioGroup(TRadioButtonFormControlObj& radio) {
  if (radio.ControlName.empty()) return;
  for (TRadioButtonFormControlObj* other : RadioGroup(radio.ControlName)) {
    if (other == &radio || !other->WinControl) continue;
    other->WinControl->SetChecked(false);
    other->WinControl->SetTabStop(false);
    other->CheckChange();
  }
}

// Moves through the radio group with the arrows. In a group A, B, C with the focus on B, Left or
// Up goes to A and Right or Down to C. At either end nothing moves, yet the key still counts as
// used.
bool ThtmlForm::ControlKeyDown(TFormControlObj& control, int key, unsigned) {
  auto* radio = dynamic_cast<TRadioButtonFormControlObj*>(&control);
  if (!radio || (key != ckLeft && key != ckUp && key != ckRight && key != ckDown)) return false;
  const std::vector<TRadioButtonFormControlObj*> group = RadioGroup(radio->ControlName);
  const auto it = std::find(group.begin(), group.end(), radio);
  if (it == group.end()) return true;
  const bool back = key == ckLeft || key == ckUp;
  if (back ? it == group.begin() : it + 1 == group.end()) return true;  // no wrapping
  TRadioButtonFormControlObj* next = back ? *(it - 1) : *(it + 1);
  if (next->WinControl && next->WinControl->CanFocus()) next->WinControl->SetFocus();
  // A button reached by the arrows is checked (one reached by Tab is not).
  next->CheckFromUser();
  return true;
}

// Return in an edit submits the form without a button's pair. A text area is not a
// TEditFormControlObj, so there Return is not used by the form.
bool ThtmlForm::ControlKeyPress(TFormControlObj& control, int key) {
  if (key != ckReturn || !dynamic_cast<TEditFormControlObj*>(&control)) return false;
  SubmitForm(nullptr);
  return true;
}

void ThtmlForm::ResetForm() {
  for (auto& c : FormMembers) c->ResetValue();
}

// Walks the members as SubmitForm does but takes in disabled controls too, giving strings that
// RestoreValues can read back.
TFormState ThtmlForm::CollectValues() const {
  TFormState values;
  for (const auto& c : FormMembers) {
    std::string text;
    for (int i = 0; c->GetSubmission(i, text); ++i)
      if (!text.empty()) values.push_back(text);
  }
  return values;
}

void ThtmlForm::RestoreValues(const TFormState& values) {
  for (auto& c : FormMembers) {
    // An unchecked box left no string, so controls are cleared before the strings are searched;
    // those found set the value again.
    c->ClearValue();
    int index = 0;
    // The equals sign belongs to the prefix so that a control "a" does not take "ab=1".
    const std::string prefix = c->ControlName + "=";
    for (const std::string& v : values)
      if (!c->ControlName.empty() && v.rfind(prefix, 0) == 0) c->SetValueFromData(index++, v.substr(prefix.size()));
  }
}

// Does nothing without a SubmitRoute handler. Strings follow the order of the members, disabled
// controls are left out, and the pair of the button that was clicked, if given, comes last.
void ThtmlForm::SubmitForm(const std::string* buttonValue) {
  if (!Document || !Document->SubmitRoute) return;
  std::vector<std::string> results;
  for (auto& c : FormMembers) {
    if (c->Disabled) continue;
    std::string text;
    for (int i = 0; c->GetSubmission(i, text); ++i)
      if (!text.empty()) results.push_back(text);
  }
  if (buttonValue) results.push_back(*buttonValue);
  Document->SubmitRoute(FormAction, FormTarget, FormEncType, FormMethod, results);
}

void ThtmlForm::SizeControls(TCanvas& canvas) {
  for (auto& c : FormMembers) c->SetSize(canvas);
}

// --- Making controls ------------------------------------------------------------------------

TNewControls MakeFormControls(TSectionList* document, ThtmlForm*& currentForm, uint8_t symbol,
                              const TAttributeList& attributes, int position, TProperties& properties) {
  TNewControls made;
  // The form takes ownership before the style is applied; raw stays valid because the object
  // itself does not move. FormOfControl must be set, which the base constructor sees to when there
  // is a document.
  auto add = [&](std::unique_ptr<TFormControlObj> control) {
    TFormControlObj* raw = control.get();
    raw->FormOfControl->AddControl(std::move(control));
    raw->ApplyControlStyle(properties);
    return raw;
  };
  // Used for edits alone, whose window is asked for without a border when the style has one.
  const bool borderless = properties.HasBorderStyle();
  if (symbol == sym::TextArea) {
    made.First = add(std::make_unique<TTextAreaFormControlObj>(document, currentForm, attributes, position));
  } else if (symbol == sym::Select) {
    const TAttribute* size = attributes.Find(sym::Size);
    // MULTIPLE or a SIZE above 1 gives a list box; SIZE 1 or none gives a drop-down box.
    if (attributes.Find(sym::Multiple) || (size && size->Number > 1))
      made.First = add(std::make_unique<TListBoxFormControlObj>(document, currentForm, attributes, position, false));
    else
      made.First = add(std::make_unique<TComboFormControlObj>(document, currentForm, attributes, position));
  } else if (symbol == sym::Input) {
    const TAttribute* type = attributes.Find(sym::Type);
    // TYPE is read in any case. When it is missing or unknown, such as "email", the last branch
    // makes a text edit.
    const std::string t = type ? UpperCase(type->Value) : std::string();
    if (t == "SUBMIT" || t == "RESET" || t == "BUTTON") {
      made.First = add(std::make_unique<TButtonFormControlObj>(document, currentForm, attributes, position,
                                                               t == "SUBMIT" ? 0 : t == "RESET" ? 1 : 2));
    } else if (t == "CHECKBOX") {
      made.First = add(std::make_unique<TCheckBoxFormControlObj>(document, currentForm, attributes, position));
    } else if (t == "RADIO") {
      made.First = add(std::make_unique<TRadioButtonFormControlObj>(document, currentForm, attributes, position));
    } else if (t == "HIDDEN") {
      made.First = add(std::make_unique<THiddenFormControlObj>(document, currentForm, attributes, position));
    } else if (t == "IMAGE") {
      made.First = add(std::make_unique<TImageFormControlObj>(document, currentForm, attributes, position));
    } else {
      const std::string typ = t == "PASSWORD" ? "password" : t == "FILE" ? "file" : "text";
      auto* edit = static_cast<TEditFormControlObj*>(
          add(std::make_unique<TEditFormControlObj>(document, currentForm, attributes, position, typ, borderless)));
      made.First = edit;
      if (typ == "file") {
        // A file field is two controls at neighbouring text positions, the edit and then the
        // button, which is handed back as Second.
        auto* browse = static_cast<TButtonFormControlObj*>(add(
            std::make_unique<TButtonFormControlObj>(document, currentForm, attributes, position + 1, 3)));
        browse->MyEdit = edit;
        made.Second = browse;
      }
    }
  }
  return made;
}
