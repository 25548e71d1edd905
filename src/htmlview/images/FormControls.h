#pragma once
// HTML forms. ThtmlForm holds one FORM's attributes and its controls and
// submits them; every INPUT, SELECT and TEXTAREA is a TFormControlObj kind
// that owns a window (TControlWindow) on the viewer's paint panel. The
// windows come from the document's TControlHost: the viewer installs one of
// Qt widgets (qt/FormWidgets.h), engine tests a fake. The text section
// places the controls in the text flow like pictures; a window is parked
// at x = -4000 until its section moves it to its place.
//
// Texts: VALUE and option texts come in the element's code page and are
// shown as wide text; what a control submits is converted back to that
// code page ("name=value" bytes).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Canvas.h"
#include "CodePages.h"
#include "FloatingObj.h"
#include "NameList.h"
#include "PanelObj.h"
#include "Pictures.h"

class TSectionList;
class TProperties;
class TAttributeList;
class TImageObj;
class TFontObj;
class ThtmlForm;
class TFormControlObj;

// Key codes the controls pass on (the window system's virtual keys).
enum TControlKey : int { ckReturn = 13, ckTab = 9, ckLeft = 37, ckUp = 38, ckRight = 39, ckDown = 40 };

enum class TControlKind { FocusButton, Edit, Button, CheckBox, RadioButton, ListBox, ComboBox, Memo };
// A memo's wrapping (WRAP): off, soft (the default) or hard.
enum class TWrapKind { Off, Soft, Hard };

// What the host needs to make a control's window.
struct TControlParams {
  TControlKind Kind = TControlKind::Edit;
  bool Password = false;      // edits: shows "*"
  int MaxLength = 0;          // edits: 0 for none
  bool ReadOnly = false;      // edits and memos
  bool Multiple = false;      // list boxes: multi- and extended selection
  TWrapKind Wrap = TWrapKind::Soft;
  bool Borderless = false;    // edits with a style border
  std::u16string Caption;     // buttons
  bool Disabled = false;
};

// The window of one control. Geometry in panel pixels; sizes are the
// window's outer size. Defaults do nothing, so each kind implements what
// it has.
class TControlWindow {
public:
  virtual ~TControlWindow() = default;
  virtual void SetBounds(int left, int top, int width, int height) = 0;
  virtual int Left() const = 0;
  virtual int Top() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
  virtual bool CanFocus() const { return true; }
  virtual void SetFocus() {}
  virtual void SetTabStop(bool) {}
  virtual bool TabStop() const { return true; }
  virtual void SetColor(TColor) {}
  virtual void SetFont(const TFont&) {}
  virtual bool HasBorder() const { return true; }
  // Client area less than the outer size (frame and scroll bars): what
  // SetClientSize adds.
  virtual int FrameWidth() const { return 0; }
  virtual int FrameHeight() const { return 0; }
  virtual int ScrollBarWidth() const { return 16; }
  // Edits and memos.
  virtual std::u16string Text() const { return {}; }
  virtual void SetText(const std::u16string&) {}
  // A memo's lines as shown (wrapped at its width when it wraps).
  virtual std::vector<std::u16string> DisplayedLines() const { return {}; }
  virtual void CaretToStart() {}
  // Check boxes and radio buttons.
  virtual bool Checked() const { return false; }
  virtual void SetChecked(bool) {}
  // List and drop-down boxes.
  virtual void SetItems(const std::vector<std::u16string>&) {}
  virtual int ItemCount() const { return 0; }
  virtual std::u16string Item(int) const { return {}; }
  virtual bool Selected(int) const { return false; }
  virtual void SetSelected(int, bool) {}
  virtual int ItemIndex() const { return -1; }
  virtual void SetItemIndex(int) {}
  virtual int TopIndex() const { return 0; }
  virtual void SetTopIndex(int) {}
  // The window's look, for printing buttons.
  virtual std::unique_ptr<TBitmap> Render() const { return nullptr; }
};

// What a window tells: a form control, or a link's focus window.
class TControlOwner {
public:
  virtual ~TControlOwner() = default;
  virtual void FocusEntered() = 0;
  virtual void FocusLeft() = 0;
  virtual void Clicked() {}
  virtual void PointerMoved(unsigned, int, int) {}
  // Arrow keys; true when taken.
  virtual bool KeyDown(int, unsigned) { return false; }
  // Enter; true when taken.
  virtual bool KeyPress(int) { return false; }
};

// Makes the windows of a document's controls.
class TControlHost {
public:
  virtual ~TControlHost() = default;
  virtual std::unique_ptr<TControlWindow> MakeControl(TControlOwner& owner, const TControlParams& params) = 0;
  // Gives windows the keyboard order: ordered first, in that order, the
  // others after them as they were made.
  virtual void SetTabOrder(const std::vector<TControlWindow*>& ordered) = 0;
  // True when the panel and its parents are shown.
  virtual bool PanelVisible() const { return true; }
  // The screen's pixels per inch (radio buttons grow above 100).
  virtual int ScreenPpi() const { return 96; }
  // The window of a PANEL or OBJECT, out of sight; null: the engine's
  // plain window.
  virtual std::unique_ptr<TPanelWindow> MakePanel() { return nullptr; }
};

// One OPTION of a SELECT.
struct TOptionObj {
  std::string Value;
  bool Selected = false;
  std::vector<std::string> Attributes;  // "name=value" lines
};

// The options of a SELECT; an index outside the list has an empty value
// and is not selected.
class ThtOptionStringList {
public:
  std::vector<std::u16string> Texts;
  std::vector<TOptionObj> Options;
  int Count() const { return static_cast<int>(Texts.size()); }
  std::string Value(int index) const;
  bool Selected(int index) const;
};

// The change-detection snapshot a control takes when it gets the focus.
struct TControlState {
  std::u16string Text;
  bool Checked = false;
  int ItemIndex = -1;
  int ItemCount = 0;
  std::vector<bool> Selections;  // the first 51 items
};

// What SaveFormStates keeps of one form: each control's submission values.
using TFormState = std::vector<std::string>;

class TFormControlObj : public TIDObject, public TControlOwner {
public:
  // Reads TITLE, NAME, VALUE, ID, TABINDEX, DISABLED, READONLY and the
  // event texts; joins the parser's current form (making one when there is
  // none) and the document's FormControls.
  TFormControlObj(TSectionList* document, ThtmlForm*& currentForm, const TAttributeList& attributes, int position);
  ~TFormControlObj() override;
  TFormControlObj(const TFormControlObj&) = delete;
  TFormControlObj& operator=(const TFormControlObj&) = delete;

  int YValue = 0;  // document Y of the line, set by the placing section
  bool HasFocus = false;
  bool ShownFlag = false;  // painted since the last scroll
  std::unique_ptr<TBitmap> PrintBitmap;
  std::vector<std::string> AttributeLines;
  std::string Title;
  int CodePage = 0;
  int Position = 0;  // character index in its section
  TSectionList* Document;
  ThtmlForm* FormOfControl = nullptr;
  std::string ControlValue;  // VALUE, in CodePage
  std::string ControlName;   // NAME
  std::string ID;
  TObjectAlign Align = oaBottom;
  int SpaceLeft = 0, SpaceRight = 0, SpaceTop = 1, SpaceBottom = 1;
  int BorderTop = 0, BorderBottom = 0;
  int RequestedHeight = 0, RequestedWidth = 0;  // 0 or less: none
  bool WidthInPercent = false;
  bool Disabled = false;
  bool ReadOnlyFlag = false;
  TColor BkColor = clNone;
  TFont ControlFont;
  std::unique_ptr<TControlWindow> WinControl;
  std::string OnClickText, OnFocusText, OnBlurText, OnChangeText;

  int AnchorY() override { return YValue; }
  bool IsHiddenField() const { return !WinControl && Kind() == TControlKind::Edit; }
  virtual TControlKind Kind() const = 0;
  // Window size as laid out.
  int Width() const { return WinControl ? WinControl->Width() : 0; }
  int Height() const { return WinControl ? WinControl->Height() : 0; }

  virtual void ApplyControlStyle(TProperties& properties);
  virtual void SaveState() {}
  virtual void CheckChange() {}
  virtual void DrawForPrint(TCanvas&, int, int) {}
  virtual void ResetValue() {}
  // Submission string index: false past the last.
  virtual bool GetSubmission(int index, std::string& text);
  virtual void SetValueFromData(int, const std::string&) {}
  virtual void ClearValue() {}
  virtual void SetSize(TCanvas&) {}

  // The window's events, from the host.
  void FocusEntered() override;
  void FocusLeft() override;
  void Clicked() override;
  void PointerMoved(unsigned shift, int x, int y) override;
  // Arrow keys of radio buttons go to the form.
  bool KeyDown(int key, unsigned shift) override;
  // Enter in a one-line edit submits its form.
  bool KeyPress(int key) override;

protected:
  // The window from the document's host (none without a host).
  void MakeWindow(const TControlParams& params);
  // "name=" + text in the control's code page.
  std::string NameIs(const std::u16string& text) const;
  std::u16string Wide(const std::string& bytes) const;
  // Text height of "A" and widths in the control's font.
  int TextHeightA(TCanvas& canvas) const;
  int TextWidthOf(TCanvas& canvas, const std::u16string& text) const;
  void FireChange();
};

// An image button: its picture is an image object in the text; the window
// is a 1 x 1 button that takes the focus.
class TImageFormControlObj : public TFormControlObj {
public:
  TImageFormControlObj(TSectionList* document, ThtmlForm*& currentForm, const TAttributeList& attributes,
                       int position);
  TControlKind Kind() const override { return TControlKind::FocusButton; }
  TImageObj* Image = nullptr;  // owned by the section's picture list
  int XPos = -1, YPos = -1;    // the click, -1 when none
  int XTmp = -1, YTmp = -1;    // the last pointer position on the picture
  bool GetSubmission(int index, std::string& text) override;
  void Clicked() override;
  void ApplyControlStyle(TProperties& properties) override;
};

class THiddenFormControlObj : public TFormControlObj {
public:
  using TFormControlObj::TFormControlObj;
  TControlKind Kind() const override { return TControlKind::Edit; }
  bool GetSubmission(int index, std::string& text) override;
  void SetValueFromData(int index, const std::string& value) override;
};

class TEditFormControlObj : public TFormControlObj {
public:
  // typ: "text", "password" or "file" (the name field of a file input).
  TEditFormControlObj(TSectionList* document, ThtmlForm*& currentForm, const TAttributeList& attributes,
                      int position, const std::string& typ, bool borderless);
  TControlKind Kind() const override { return TControlKind::Edit; }
  int EditSize = 15;  // SIZE in characters
  int CharWidth = 0;
  std::u16string SavedText;
  void ApplyControlStyle(TProperties& properties) override;
  void SaveState() override;
  void CheckChange() override;
  void DrawForPrint(TCanvas& canvas, int x, int y) override;
  void ResetValue() override;
  bool GetSubmission(int index, std::string& text) override;
  void SetValueFromData(int index, const std::string& value) override;
  void SetSize(TCanvas& canvas) override;
};

class TButtonFormControlObj : public TFormControlObj {
public:
  // 0 submit, 1 reset, 2 plain, 3 file browse.
  TButtonFormControlObj(TSectionList* document, ThtmlForm*& currentForm, const TAttributeList& attributes,
                        int position, int which);
  TControlKind Kind() const override { return TControlKind::Button; }
  int Which;
  TEditFormControlObj* MyEdit = nullptr;  // the file name field of a browse button
  std::u16string Caption;
  void Clicked() override;
  void DrawForPrint(TCanvas& canvas, int x, int y) override;
  void SetSize(TCanvas& canvas) override;
};

class TCheckBoxFormControlObj : public TFormControlObj {
public:
  TCheckBoxFormControlObj(TSectionList* document, ThtmlForm*& currentForm, const TAttributeList& attributes,
                          int position);
  TControlKind Kind() const override { return TControlKind::CheckBox; }
  bool WasChecked = false, SavedChecked = false;
  void SaveState() override;
  void CheckChange() override;
  void DrawForPrint(TCanvas& canvas, int x, int y) override;
  void ResetValue() override;
  bool GetSubmission(int index, std::string& text) override;
  void SetValueFromData(int index, const std::string& value) override;
  void ClearValue() override;
};

class TRadioButtonFormControlObj : public TFormControlObj {
public:
  TRadioButtonFormControlObj(TSectionList* document, ThtmlForm*& currentForm, const TAttributeList& attributes,
                             int position);
  TControlKind Kind() const override { return TControlKind::RadioButton; }
  bool WasChecked = false, SavedChecked = false;
  void Clicked() override;
  void SaveState() override;
  void CheckChange() override;
  void DrawForPrint(TCanvas& canvas, int x, int y) override;
  void ResetValue() override;
  bool GetSubmission(int index, std::string& text) override;
  void SetValueFromData(int index, const std::string& value) override;
  // Checked from the keyboard or by a click: the rest of its group clear.
  void CheckFromUser();
};

class TListBoxFormControlObj : public TFormControlObj {
public:
  TListBoxFormControlObj(TSectionList* document, ThtmlForm*& currentForm, const TAttributeList& attributes,
                         int position, bool dropDown = false);
  TControlKind Kind() const override { return TControlKind::ListBox; }
  int VisibleRows = -1;  // -1 without SIZE
  int WidestOption = 3;
  int SavedCount = 0;
  std::vector<bool> SavedSelections;
  ThtOptionStringList Options;
  // An OPTION from the parser: text (wide, empty becomes " "), selected,
  // the option's attribute lines; its value is VALUE, else the text.
  void AddOption(std::u16string text, bool selected, const std::vector<std::string>& attributes);
  void SaveState() override;
  void CheckChange() override;
  void DrawForPrint(TCanvas& canvas, int x, int y) override;
  void ResetValue() override;
  bool GetSubmission(int index, std::string& text) override;
  void SetValueFromData(int index, const std::string& value) override;
  void SetSize(TCanvas& canvas) override;
  void ApplyControlStyle(TProperties& properties) override;

protected:
  TListBoxFormControlObj(TSectionList* document, ThtmlForm*& currentForm, const TAttributeList& attributes,
                         int position, int);
  // The window width: 10 in percent, else the requested width, else the
  // scroll bar, the widest option (measured here) and 10, plus frame.
  int OptionsWidth(TCanvas& canvas, int frame);
};

class TComboFormControlObj : public TListBoxFormControlObj {
public:
  TComboFormControlObj(TSectionList* document, ThtmlForm*& currentForm, const TAttributeList& attributes,
                       int position);
  TControlKind Kind() const override { return TControlKind::ComboBox; }
  int SavedIndex = -1;
  void SaveState() override;
  void CheckChange() override;
  void DrawForPrint(TCanvas& canvas, int x, int y) override;
  void ResetValue() override;
  bool GetSubmission(int index, std::string& text) override;
  void SetValueFromData(int index, const std::string& value) override;
  void SetSize(TCanvas& canvas) override;
};

class TTextAreaFormControlObj : public TFormControlObj {
public:
  TTextAreaFormControlObj(TSectionList* document, ThtmlForm*& currentForm, const TAttributeList& attributes,
                          int position);
  TControlKind Kind() const override { return TControlKind::Memo; }
  TWrapKind WrapKind = TWrapKind::Soft;
  int Rows = 5, Cols = 30;
  std::u16string SavedText, InitialText;
  // One line of the element's text (with its CR LF), from the parser.
  void AddLine(const std::u16string& line) { InitialText += line; }
  void SaveState() override;
  void CheckChange() override;
  void DrawForPrint(TCanvas& canvas, int x, int y) override;
  void ResetValue() override;
  bool GetSubmission(int index, std::string& text) override;
  void SetValueFromData(int index, const std::string& value) override;
  void SetSize(TCanvas& canvas) override;
  void ApplyControlStyle(TProperties& properties) override;
};

// The hidden window that lets the keyboard reach a link: one per link
// (by link number), none in documents of more than 400 links. Its focus
// marks every run of the link focused; Enter follows the link.
class TLinkFocus : public TControlOwner {
public:
  TLinkFocus(TSectionList* document, int linkID, int tabIndex);
  TSectionList* Document;
  int LinkID;
  std::unique_ptr<TControlWindow> Window;
  void FocusEntered() override;
  void FocusLeft() override;
  bool KeyPress(int key) override;
  // The link's first run in the document.
  TFontObj* FirstRun() const;

private:
  void SetFocused(bool focused);
};

class ThtmlForm {
public:
  // METHOD (its first 4 characters, "Get" without), ACTION, TARGET and
  // ENCTYPE; joins the document's Forms.
  ThtmlForm(TSectionList* document, const TAttributeList* attributes);
  TSectionList* Document;
  std::string FormMethod = "Get", FormAction, FormTarget, FormEncType;
  std::vector<std::unique_ptr<TFormControlObj>> FormMembers;
  int VisibleControlCount = 0;

  void AddControl(std::unique_ptr<TFormControlObj> control);
  void UncheckRadioGroup(TRadioButtonFormControlObj& radio);
  bool ControlKeyDown(TFormControlObj& control, int key, unsigned shift);
  bool ControlKeyPress(TFormControlObj& control, int key);
  void ResetForm();
  // Every control's non-empty submission strings, disabled ones too.
  TFormState CollectValues() const;
  // Puts saved values back, control by control.
  void RestoreValues(const TFormState& values);
  // Nothing unless the document has a SubmitRoute.
  void SubmitForm(const std::string* buttonValue);
  void SizeControls(TCanvas& canvas);
  // The radio buttons of the form named like name (case ignored).
  std::vector<TRadioButtonFormControlObj*> RadioGroup(const std::string& name) const;
};

// The control of an INPUT, SELECT or TEXTAREA symbol (the parser's
// InsertControl); null for an INPUT type that makes none. A "file" input
// makes its edit and, next to it, its browse button (second).
struct TNewControls {
  TFormControlObj* First = nullptr;
  TFormControlObj* Second = nullptr;
};
TNewControls MakeFormControls(TSectionList* document, ThtmlForm*& currentForm, uint8_t symbol,
                              const TAttributeList& attributes, int position, TProperties& properties);

// Where windows wait until their section places them.
inline constexpr int ParkedControlLeft = -4000;
// Sizes read from attributes are cut to this (the largest window side).
inline constexpr int MaxControlSide = 32767;
// The SIZE of a text field: a number of 1 or more, else from a text such
// as "20, 1" the number before the first blank or comma, else 15.
int ReadEditSize(const std::string& value);
