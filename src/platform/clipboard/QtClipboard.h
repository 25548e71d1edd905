#pragma once
// The system clipboard through QClipboard. Formats travel as MIME types:
//   Text             text/plain (UTF-8)
//   HTML Format      application/x-qt-windows-mime;value="HTML Format" (with
//                    its header) and text/html (the fragment alone)
//   Rich Text Format application/x-qt-windows-mime;value="Rich Text Format"
//                    and text/rtf
//   Enhanced Metafile image/x-emf
//   PNG              image/png (what other programs on Linux paste)
// The windows-mime names are Qt's names for registered formats, so on a
// platform that has them the same bytes reach other programs unchanged.
// Reading prefers the registered-format MIME type and falls back to the
// common one (text/html gets the header built around it).
//
// Needs a QGuiApplication; without one every call throws EClipboardError.
#include "Clipboard.h"

class TQtClipboard : public IClipboard {
public:
  void SetContent(const TClipboardContent& items) override;
  void AddFormat(TClipboardFormat format, const std::string& bytes) override;
  bool HasFormat(TClipboardFormat format) const override;
  std::string GetFormat(TClipboardFormat format) const override;
};
