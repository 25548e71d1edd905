/*
 * Keeps the process's current clipboard and builds or takes apart the HTML clipboard text.
 * Clipboard() returns the installed object, or the in-memory one when none is installed, and
 * SetHtmlClipboard goes through it. TMemoryClipboard stores its content through Put, which keeps
 * one item per format.
 */
#include "Clipboard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
TMemoryClipboard StandIn;
IClipboard* Current = nullptr;

constexpr const char* kLineEnd = "\r\n";
// The five header lines with ten-digit values are always this long.
constexpr std::size_t kHtmlHeaderLength = 89;
}  // namespace

const char* ClipboardFormatName(TClipboardFormat format) {
  switch (format) {
    case TClipboardFormat::Text: return "Text";
    case TClipboardFormat::Html: return "HTML Format";
    case TClipboardFormat::Rtf: return "Rich Text Format";
    case TClipboardFormat::EnhMetaFile: return "Enhanced Metafile";
    case TClipboardFormat::Png: return "PNG";
  }
  return "";
}

EClipboardError::EClipboardError(const std::string& message, int code)
    : EQuillError(message), Code(code) {}

IClipboard& Clipboard() { return Current ? *Current : StandIn; }

IClipboard* SetClipboard(IClipboard* clipboard) {
  IClipboard* previous = Current;
  Current = clipboard;
  return previous;
}

void TMemoryClipboard::SetContent(const TClipboardContent& items) {
  Items.clear();
  for (const auto& item : items) Put(item.Format, item.Bytes);
}

void TMemoryClipboard::AddFormat(TClipboardFormat format, const std::string& bytes) { Put(format, bytes); }

void TMemoryClipboard::Put(TClipboardFormat format, const std::string& bytes) {
  auto it = std::find_if(Items.begin(), Items.end(),
                         [format](const TClipboardItem& i) { return i.Format == format; });
  // A replaced format keeps its place in the order; only a new one goes to the end.
  if (it != Items.end())
    it->Bytes = bytes;
  else
    Items.push_back({format, bytes});
}

bool TMemoryClipboard::HasFormat(TClipboardFormat format) const {
  return std::any_of(Items.begin(), Items.end(),
                     [format](const TClipboardItem& i) { return i.Format == format; });
}

std::string TMemoryClipboard::GetFormat(TClipboardFormat format) const {
  for (const auto& item : Items)
    if (item.Format == format) return item.Bytes;
  return {};
}

std::string BuildHtmlClipboardHeader(const std::string& fragment) {
  // The 2 is the final CR LF: "abc" gives 89 + 3 + 2 = 94. The fixed length 89 holds only while
  // both offsets print as ten digits, so a change to the header text must change it too.
  const std::size_t end = kHtmlHeaderLength + fragment.size() + 2;
  char header[128];
  std::snprintf(header, sizeof header,
                "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n",
                kHtmlHeaderLength, end);
  return std::string(header) + fragment + kLineEnd;
}

std::string HtmlClipboardFragment(const std::string& clipboardText) {
  static const std::string key = "StartFragment:";
  const auto at = clipboardText.find(key);
  if (clipboardText.rfind("Version:", 0) != 0 || at == std::string::npos) return clipboardText;
  const std::size_t start = std::strtoul(clipboardText.c_str() + at + key.size(), nullptr, 10);
  // An offset beyond the text returns it unchanged, where substr would throw; an offset equal to
  // the size gives an empty fragment.
  if (start > clipboardText.size()) return clipboardText;
  std::string fragment = clipboardText.substr(start);
  // One CR LF at most is removed, so a fragment that itself ends in a line break gets it back.
  if (fragment.size() >= 2 && fragment.compare(fragment.size() - 2, 2, kLineEnd) == 0)
    fragment.resize(fragment.size() - 2);
  return fragment;
}

void SetHtmlClipboard(const std::string& fragment) {
  Clipboard().AddFormat(TClipboardFormat::Html, BuildHtmlClipboardHeader(fragment));
}
