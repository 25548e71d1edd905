/*
 * Lets form tests drive the engine's controls without real widgets. TFormDocument points the root
 * at its own TFakeHost before it parses, so the controls' windows come out as TFakeWindow objects,
 * which the host lists in the order made. Tests then read and write the windows' fields directly;
 * the fake windows raise no events, so a test calls Clicked, KeyPress or FocusLeft on the control
 * itself. Submits come back through SubmitRoute, which counts them and keeps the last one's
 * action, method and lines.
 */
#pragma once
// A control host for engine tests: windows that keep their state in plain
// fields, and a parse of HTML into a root that makes its controls there.
#include <memory>
#include <string>
#include <vector>

#include "ElementParser.h"
#include "FormControls.h"
#include "SectionList.h"

class TFakeWindow : public TControlWindow {
public:
  explicit TFakeWindow(const TControlParams& params) : Params(params) {}
  TControlParams Params;
  int L = 0, T = 0, W = 20, H = 21;
  bool Shown = false, Stop = true, Focused = false, Check = false;
  int FocusCount = 0;
  TColor Color = clNone;
  std::u16string Txt;
  std::vector<std::u16string> Items;
  std::vector<bool> Sel;
  int Index = -1, TopItem = 0;
  int WrapChars = 10;  // a wrapping memo's line length

  void SetBounds(int left, int top, int width, int height) override {
    L = left;
    T = top;
    W = width;
    H = height;
  }
  int Left() const override { return L; }
  int Top() const override { return T; }
  int Width() const override { return W; }
  int Height() const override { return H; }
  void SetVisible(bool v) override { Shown = v; }
  bool Visible() const override { return Shown; }
  void SetFocus() override {
    Focused = true;
    ++FocusCount;
  }
  void SetTabStop(bool v) override { Stop = v; }
  bool TabStop() const override { return Stop; }
  void SetColor(TColor c) override { Color = c; }
  int FrameWidth() const override { return 4; }
  int FrameHeight() const override { return 4; }
  std::u16string Text() const override { return Txt; }
  void SetText(const std::u16string& t) override { Txt = t; }
  // Splits at line feeds, then cuts by length without regard to words: with WrapChars 10, a line
  // of 23 characters gives 10, 10 and 3, while one of exactly 10 stays whole. The loop runs one
  // past the end to flush the last line, so an empty text gives one empty line.
  std::vector<std::u16string> DisplayedLines() const override {
    std::vector<std::u16string> lines;
    std::u16string cur;
    for (size_t i = 0; i <= Txt.size(); ++i) {
      if (i == Txt.size() || Txt[i] == u'\n') {
        if (!cur.empty() && cur.back() == u'\r') cur.pop_back();
        while (Params.Wrap != TWrapKind::Off && static_cast<int>(cur.size()) > WrapChars) {
          lines.push_back(cur.substr(0, WrapChars));
          cur = cur.substr(WrapChars);
        }
        lines.push_back(cur);
        cur.clear();
      } else {
        cur += Txt[i];
      }
    }
    return lines;
  }
  bool Checked() const override { return Check; }
  void SetChecked(bool c) override { Check = c; }
  void SetItems(const std::vector<std::u16string>& items) override {
    Items = items;
    Sel.assign(items.size(), false);
    Index = -1;
  }
  int ItemCount() const override { return static_cast<int>(Items.size()); }
  std::u16string Item(int i) const override { return Items.at(i); }
  bool Selected(int i) const override { return i >= 0 && i < static_cast<int>(Sel.size()) && Sel[i]; }
  // An index out of range is ignored. Deselecting leaves Index where it was.
  void SetSelected(int i, bool s) override {
    if (i < 0 || i >= static_cast<int>(Sel.size())) return;
    if (s && !Params.Multiple) Sel.assign(Sel.size(), false);
    Sel[i] = s;
    if (s) Index = i;
  }
  int ItemIndex() const override { return Index; }
  // Sel follows the index in a single-choice list box alone; for other kinds, and for -1, it stays
  // as it was.
  void SetItemIndex(int i) override {
    Index = i;
    if (Params.Kind == TControlKind::ListBox && !Params.Multiple && i >= 0) SetSelected(i, true);
  }
  int TopIndex() const override { return TopItem; }
  void SetTopIndex(int i) override { TopItem = i; }
};

class TFakeHost : public TControlHost {
public:
  // Borrowed pointers: the caller of MakeControl owns the windows, so an entry dangles once its
  // control is gone.
  std::vector<TFakeWindow*> Made;
  std::vector<TControlWindow*> TabOrder;
  std::unique_ptr<TControlWindow> MakeControl(TControlOwner&, const TControlParams& params) override {
    auto w = std::make_unique<TFakeWindow>(params);
    Made.push_back(w.get());
    return w;
  }
  void SetTabOrder(const std::vector<TControlWindow*>& ordered) override { TabOrder = ordered; }
};

struct TFormDocument {
  // Declared before Root, so it is destroyed after the root that points to it.
  TFakeHost Host;
  TSectionList Root;
  std::vector<std::string> Submitted;
  std::string Action, Method;
  int Submits = 0;

  explicit TFormDocument(const std::string& html, bool route = true) {
    Root.SetDefaults(TDocumentDefaults());
    Root.ControlHost = &Host;
    if (route)
      Root.SubmitRoute = [this](const std::string& action, const std::string&, const std::string&,
                                const std::string& method, const std::vector<std::string>& results) {
        ++Submits;
        Action = action;
        Method = method;
        Submitted = results;
      };
    THtmlParser parser(Root);
    parser.ParseHTML(html, {});
  }
  TFormControlObj& Control(size_t i) { return *Root.FormControls.at(i); }
  // The cast holds because the windows come from TFakeHost; a control without a window must not be
  // asked for.
  TFakeWindow& Window(size_t i) { return static_cast<TFakeWindow&>(*Control(i).WinControl); }
  ThtmlForm& Form(size_t i = 0) { return *Root.Forms.at(i); }
};
