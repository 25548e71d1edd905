/*
 * Puts a log and a one-shot failure in front of TMemoryClipboard. Each overridden call writes its
 * log line, runs CheckFailure and then passes on to the base class, so a failed call is logged but
 * changes neither the content nor SetCount. The setters skip both the log and the failure check.
 */
#include "TestClipboard.h"

TTestClipboard::TTestClipboard() : Previous(SetClipboard(this)) {}

// Nested instances must be destroyed in reverse order, or a pointer to a dead one is put back.
TTestClipboard::~TTestClipboard() { SetClipboard(Previous); }

void TTestClipboard::SetText(const std::string& text) {
  Items.clear();
  Put(TClipboardFormat::Text, text);
}

void TTestClipboard::SetFormatBytes(TClipboardFormat format, const std::string& bytes) {
  Put(format, bytes);
}

void TTestClipboard::FailNextCall(int code) { FailCode = code; }

void TTestClipboard::CheckFailure() const {
  if (FailCode == 0) return;
  const int code = FailCode;
  // Cleared before the throw, so the failure hits one call only; 0 means none is pending.
  FailCode = 0;
  throw EClipboardError("Clipboard call failed (code " + std::to_string(code) + ")", code);
}

void TTestClipboard::SetContent(const TClipboardContent& items) {
  std::string line = "Set ";
  for (std::size_t i = 0; i < items.size(); ++i)
    line += (i ? "," : "") + std::string(ClipboardFormatName(items[i].Format));
  Log.push_back(line);
  CheckFailure();
  TMemoryClipboard::SetContent(items);
  ++SetCount;
}

void TTestClipboard::AddFormat(TClipboardFormat format, const std::string& bytes) {
  Log.push_back(std::string("Add ") + ClipboardFormatName(format));
  CheckFailure();
  TMemoryClipboard::AddFormat(format, bytes);
}

bool TTestClipboard::HasFormat(TClipboardFormat format) const {
  Log.push_back(std::string("Has ") + ClipboardFormatName(format));
  CheckFailure();
  return TMemoryClipboard::HasFormat(format);
}

std::string TTestClipboard::GetFormat(TClipboardFormat format) const {
  Log.push_back(std::string("Get ") + ClipboardFormatName(format));
  CheckFailure();
  return TMemoryClipboard::GetFormat(format);
}
