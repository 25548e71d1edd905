#pragma once
// Small routines the viewer's units share: wide-string search and case,
// text measuring and fitting, word-wrapped text, clipping, link sources as
// file names, and the frames of form controls and images.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Canvas.h"
#include "CodePages.h"

class TSectionList;

// A list that owns its items.
template <class T>
using TFreeList = std::vector<std::unique_ptr<T>>;

// Runs at the end of a scope, also when it is left by an exception. What
// it runs may fire a host's handler, which may fail: that failure reaches
// the caller, unless the scope is being left by another one already, which
// then goes on (a second exception in flight would end the program).
class TFinally {
public:
  explicit TFinally(std::function<void()> f) : F(std::move(f)) {}
  ~TFinally() noexcept(false) {
    if (std::uncaught_exceptions() == Unwinding) {
      F();
      return;
    }
    try {
      F();
    } catch (...) {
    }
  }
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;

private:
  std::function<void()> F;
  int Unwinding = std::uncaught_exceptions();
};

// --- Wide strings -------------------------------------------------------------
// Offset of the first sub in str; -1 when absent or sub is empty.
int FindWide(std::u16string_view str, std::u16string_view sub);
int FindWideChar(std::u16string_view str, char16_t ch);
int FindWideCharLast(std::u16string_view str, char16_t ch);
// 1-based index of sub in s, 0 when absent; PosFrom searches from offset
// (1-based; 1 or less searches all of s).
int WidePos(std::u16string_view sub, std::u16string_view s);
int PosFrom(std::u16string_view sub, std::u16string_view s, int offset);
WideString UpperWide(std::u16string_view s);
WideString LowerWide(std::u16string_view s);
bool SameWide(std::u16string_view a, std::u16string_view b);
// Without leading and trailing characters below 33.
WideString TrimWide(std::u16string_view s);
inline int IntMin(int a, int b) { return a < b ? a : b; }
inline int IntMax(int a, int b) { return a > b ? a : b; }

// --- Text on a canvas (in its current font) ------------------------------------
// Every width of laid-out text comes from here: the integer advance of the
// whole run as the canvas measures it, so screen, printer and metafile
// layouts at the same resolution break lines at the same places.
int TextWidthW(TCanvas& canvas, std::u16string_view text, int n);
// How many leading characters of text (at most n) fit in maxExtent, and
// their width; 0 with width 0 when maxExtent <= 0 or n is 0.
int CountFittingChars(TCanvas& canvas, std::u16string_view text, int n, int& width, int maxExtent);
// Draws text word-wrapped into the rectangle, line by line from its top.
void DrawWrappedText(TCanvas& canvas, int left, int top, int right, int bottom, std::u16string_view text);

// --- Clipping ---------------------------------------------------------------------
// Narrows the canvas's clipping to rect (and to current, the clipping in
// force, when there is one); answers the new clip rectangle. Put the old
// clipping back with RestoreClip.
TRect ClipToRect(TCanvas& canvas, const TRect& rect, const std::optional<TRect>& current);
void RestoreClip(TCanvas& canvas, const std::optional<TRect>& old);

// --- Link sources as file names --------------------------------------------------
// Decodes %XX escapes (a "%" in the first place stops all decoding), drops a
// file:// prefix and turns "\" separators into "/". POSIX names: a leading
// "/" stays, so "file:///home/a%20b.png" gives "/home/a b.png".
std::string SourceToFileName(const std::string& name);
// The same, with root put before names that start with a single "/".
std::string SourceToFileNameWithRoot(const std::string& name, const std::string& root);

// --- Frames and fills ---------------------------------------------------------------
void FillRectColor(TCanvas& canvas, int x1, int y1, int x2, int y2, TColor color);
void DrawControlFrame(TCanvas& canvas, int x1, int y1, int x2, int y2, bool raised, bool grey, TColor color);
void DrawBevel(const TSectionList& document, TCanvas& canvas, int x1, int y1, int x2, int y2, bool raised,
               int width);
void DrawBevelColored(TCanvas& canvas, int x1, int y1, int x2, int y2, bool raised, int width, TColor shadow,
                      TColor light);
void DrawBevelLine(TCanvas& canvas, int x1, int y1, int x2, int y2, bool raised, TColor shadow, TColor light);

// --- The file name of a link, picture or style-sheet source ----------------------
// A URL of another scheme stays as it is; otherwise the source as a file
// name: absolute as it stands, relative to the process's folder when the
// document's base is "DosPath", else relative to the base's folder or to the
// loaded file's folder.
std::string ExpandSourceName(const std::string& name, const std::string& serverRoot,
                             const std::string& documentBase, const std::string& loadedFile);
// name as a full, normalised path (an empty name stays empty).
std::string FullPath(const std::string& name);
// The file and the anchor of a reference "file#anchor". A folder's or a
// file's name may hold "#": a reference that names an existing file has no
// anchor; otherwise it is cut at the first "#" whose part before it is an
// existing file, or else at the first "#" after the last "/" (an anchor
// names no folder), so that a missing file is named whole.
void SplitFileReference(const std::string& reference, std::string& file, std::string& anchor);
