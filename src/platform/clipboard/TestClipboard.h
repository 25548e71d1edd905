#pragma once
// The clipboard for tests: in memory, installed for the object's lifetime,
// with setters that play another program putting data on the clipboard,
// a record of every call, and a switch that makes the next call fail.
//
// Log lines: "Set <format>,<format>,..." (formats by ClipboardFormatName,
// in the order offered), "Add <format>", "Has <format>", "Get <format>".
#include <string>
#include <vector>

#include "Clipboard.h"

class TTestClipboard : public TMemoryClipboard {
public:
  // Installs itself and restores the previous clipboard when destroyed.
  TTestClipboard();
  ~TTestClipboard() override;
  TTestClipboard(const TTestClipboard&) = delete;
  TTestClipboard& operator=(const TTestClipboard&) = delete;

  // Setters (not recorded): another program's content.
  void SetText(const std::string& text);
  void SetFormatBytes(TClipboardFormat format, const std::string& bytes);
  void Empty() { Items.clear(); }
  // The next call throws EClipboardError with this code and changes nothing.
  void FailNextCall(int code);

  mutable std::vector<std::string> Log;
  int SetCount = 0;  // SetContent calls that succeeded

  void SetContent(const TClipboardContent& items) override;
  void AddFormat(TClipboardFormat format, const std::string& bytes) override;
  bool HasFormat(TClipboardFormat format) const override;
  std::string GetFormat(TClipboardFormat format) const override;

private:
  IClipboard* Previous;
  mutable int FailCode = 0;
  void CheckFailure() const;
};
