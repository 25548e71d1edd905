#pragma once
// A grid with a scripted window side: an editor that is a string with a
// selection and a focus flag, a clipboard string, and a queue of posted
// messages that the test dispatches when it wants (as the event loop would).
#include <optional>
#include <string>
#include <vector>

#include "CellGridModel.h"

class TTestGrid : public TCellGridModel {
public:
  // Editor.
  bool Visible = false;
  bool EditorHasFocus = false;
  std::string EditText;
  int SelStart = 0;
  int SelLength = 0;
  int ShowCount = 0;
  // Window.
  bool HasFocus = true;
  int Repaints = 0;
  int FocusTaken = 0;
  int FocusMovedOn = 0;
  std::vector<std::string> EditorActions;
  // Clipboard.
  std::optional<std::string> Clipboard;

  // Types text into the editor as a user would (replacing the selection).
  void Type(const std::string& text) {
    EditText = (SelLength > 0 || SelLength < 0) ? text : EditText + text;
    SelStart = static_cast<int>(EditText.size());
    SelLength = 0;
    SetEditText(Ed.Col, Ed.Row, EditText);
  }
  // A key typed in the editor (Enter, Escape, ...).
  void EditorKey(char32_t ch) { EditorKeyPress(ch); }
  const TInplaceEditor& Editor() const { return Ed; }
  void Post(int message, int col, int row) { PostGridMessage(message, col, row); }

protected:
  void DoInvalidate() override { ++Repaints; }
  bool GridFocused() const override { return HasFocus; }
  void SetFocusToGrid() override { ++FocusTaken; }
  void FocusNextControl() override { ++FocusMovedOn; }
  bool EditorVisible() const override { return Visible; }
  void EditorShow(bool loadText) override {
    Visible = true;
    ++ShowCount;
    if (loadText) {
      EditText = Cells(Ed.Col, Ed.Row);
      SelStart = 0;
      SelLength = static_cast<int>(EditText.size());
    }
  }
  void EditorHide() override { Visible = false; }
  bool EditorFocused() const override { return Visible && EditorHasFocus; }
  std::string EditorText() const override { return EditText; }
  void EditorSetText(const std::string& text) override { EditText = text; }
  int EditorSelStart() const override { return SelStart; }
  int EditorSelLength() const override { return SelLength; }
  void EditorSetSelection(int start, int length) override {
    SelStart = start;
    SelLength = length;
  }
  void EditorClipboard(TEditorAction action) override {
    EditorActions.push_back(action == TEditorAction::Copy  ? "copy"
                            : action == TEditorAction::Cut ? "cut"
                                                           : "paste");
  }
  std::optional<std::string> GetClipboardText() const override { return Clipboard; }
  void SetClipboardText(const std::string& text) override { Clipboard = text; }
};

// Bytes as lower-case hexadecimal digits.
inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The cells of rows top..bottom, columns left..right as lines of
// "|"-separated texts, for compact expectations.
inline std::string Dump(const TCellGridModel& g, int left, int top, int right, int bottom) {
  std::string out;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      if (c > left) out += "|";
      out += g.Cells(c, r);
    }
    out += "\n";
  }
  return out;
}
