#pragma once
// What the window system knows for the report header: the screen, its DPI,
// the default printer, the user interface's locale and the active form and
// focused control. The Qt side (quill_crashreport_qt, TUiFactsRecorder)
// keeps this plain record up to date; the crash path only copies it, so the
// report never calls the window system while the process is failing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace crashreport {

// Texts are UTF-8 and zero-terminated, cut at a character boundary to fit.
struct TUiFacts {
  static constexpr size_t TextSize = 1024;  // room for 256 characters
  int32_t ScreenWidth = 0, ScreenHeight = 0, BitsPerPixel = 0, Dpi = 0;
  // "<driver> (driver <version>)", as the header shows it; "" for none.
  char Printer[TextSize] = {};
  // The locale of the user interface ("de_DE").
  char Locale[64] = {};
  // The active window's class and title, the focused control's class and
  // text (a password as one "*" per character); "" when there is none.
  char FormClass[TextSize] = {};
  char FormText[TextSize] = {};
  char ControlClass[TextSize] = {};
  char ControlText[TextSize] = {};
};

// Copies text into a record field: at most 256 characters, cut so the field
// stays valid UTF-8 and zero-terminated.
template <size_t N>
void SetUiText(char (&field)[N], const std::string& text);
void SetUiText(char* field, size_t size, const std::string& text);
template <size_t N>
void SetUiText(char (&field)[N], const std::string& text) {
  SetUiText(field, N, text);
}

// Publishes a new record. Publishers are serialised among themselves; a
// reader never waits for them.
void PublishUiFacts(const TUiFacts& facts);
// Copies the last published record; false (and facts left empty) when none
// was published. Async-signal-safe and lock-free: it may run in a signal
// handler that interrupted a publisher on the same thread.
bool ReadUiFacts(TUiFacts& facts);
// Forgets the published record (tests; the recorder's removal).
void ClearUiFacts();

// The header values that come from the record, by field switch: 21-24 the
// active form and control (runs of characters below 32 become one blank),
// 32 the display mode, 33 the DPI, 35 the printer and 39 the language's
// English name. A record never published leaves these values empty.
void SetUiHeaderValues(const TUiFacts& facts, std::array<std::string, 47>& headerValues);

}  // namespace crashreport
