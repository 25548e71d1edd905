#pragma once
// The clipboard of the program: plain text, "HTML Format" (the fragment
// behind its header of offsets), "Rich Text Format" and enhanced-metafile
// bytes. The program installs the Qt implementation (QtClipboard.h); tests
// install TTestClipboard, which keeps the content in memory and records
// every call. Before any is installed an in-memory clipboard of the process
// stands in.
//
// Content is bytes: UTF-8 plain text, the HTML clipboard text with its
// header lines (BuildHtmlClipboardHeader), the RTF text, the EMF file bytes.
// No terminating zero is stored; the length is the content's size.
//
// Failures (no clipboard to talk to) throw EClipboardError with a code.
#include <string>
#include <vector>

#include "Exceptions.h"

enum class TClipboardFormat { Text, Html, Rtf, EnhMetaFile, Png };

// The format's name as the program's clipboard knows it: "Text",
// "HTML Format", "Rich Text Format", "Enhanced Metafile", "PNG".
const char* ClipboardFormatName(TClipboardFormat format);

class EClipboardError : public EQuillError {
public:
  EClipboardError(const std::string& message, int code);
  int Code;
};

struct TClipboardItem {
  TClipboardFormat Format;
  std::string Bytes;
};
using TClipboardContent = std::vector<TClipboardItem>;

class IClipboard {
public:
  virtual ~IClipboard() = default;
  // Empties the clipboard, then offers every item at once (a later item of
  // the same format wins).
  virtual void SetContent(const TClipboardContent& items) = 0;
  // Adds or replaces one format and keeps the others.
  virtual void AddFormat(TClipboardFormat format, const std::string& bytes) = 0;
  virtual bool HasFormat(TClipboardFormat format) const = 0;
  // The bytes of a format; empty when the clipboard does not hold it.
  virtual std::string GetFormat(TClipboardFormat format) const = 0;
};

// The clipboard in force.
IClipboard& Clipboard();
// Installs clipboard (not owned; nullptr restores the in-memory stand-in).
// Returns the previous one.
IClipboard* SetClipboard(IClipboard* clipboard);

// An in-memory clipboard: the stand-in of the process, and the base of the
// test clipboard.
class TMemoryClipboard : public IClipboard {
public:
  void SetContent(const TClipboardContent& items) override;
  void AddFormat(TClipboardFormat format, const std::string& bytes) override;
  bool HasFormat(TClipboardFormat format) const override;
  std::string GetFormat(TClipboardFormat format) const override;
  // What is held, in the order the formats were offered.
  const TClipboardContent& Content() const { return Items; }

protected:
  TClipboardContent Items;
  void Put(TClipboardFormat format, const std::string& bytes);
};

// The clipboard text of "HTML Format" for a fragment: the lines
// "Version:0.9", "StartHTML:-1", "EndHTML:-1", "StartFragment:" and
// "EndFragment:" with ten-digit offsets, each ended by CR LF, then the
// fragment and one more CR LF. StartFragment is the header's length (89);
// EndFragment the length in bytes of the whole text, final CR LF included
// (94 for "abc").
std::string BuildHtmlClipboardHeader(const std::string& fragment);
// The fragment of such a text, cut out by its StartFragment offset and the
// final CR LF; a text without the header is returned unchanged.
std::string HtmlClipboardFragment(const std::string& clipboardText);
// Adds the fragment with its header as "HTML Format" without emptying the
// clipboard (a graph's metafile placed before stays).
void SetHtmlClipboard(const std::string& fragment);
