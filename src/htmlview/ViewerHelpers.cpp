/*
 * Finds and case-maps UTF-16 text, measures, fits and wraps it on a canvas, draws bevels and
 * frames, and turns link sources into file names. Nothing is kept between calls except one locale
 * for case mapping, made on first use. Drawing code saves the pen or brush it changes and puts it
 * back. Source names pass through a chain: ExpandSourceName lets URLs of other schemes through,
 * has the rest decoded and rooted by SourceToFileNameWithRoot, puts a folder before relative names
 * and, unless the base is "DosPath", ends in FullPath.
 */
#include "ViewerHelpers.h"

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

#include "SectionList.h"

namespace {
// Bevel lines of very tall boxes are kept near the visible area.
constexpr int BevelTopLimit = -200;
constexpr int BevelBottomLimit = 5000;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Case mapping by the Unicode tables of the C.UTF-8 locale, whatever the
// process's own locale is.
locale_t CaseLocale() {
  // Created once and kept for the life of the process; a null result, when the system lacks this
  // locale, makes MapCase fall back to the process's locale.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return loc;
}

WideString MapCase(std::u16string_view s, bool upper) {
  WideString r(s);
  locale_t loc = CaseLocale();
  for (char16_t& c : r) {
    // Half of a surrogate pair is no character by itself, so characters beyond U+FFFF keep their
    // case.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    wint_t m = loc ? (upper ? towupper_l(c, loc) : towlower_l(c, loc)) : (upper ? std::towupper(c) : std::towlower(c));
    // A mapping that does not fit one unit is dropped, so the result has the length of the input.
    if (m <= 0xFFFF) c = static_cast<char16_t>(m);
  }
  return r;
}
}  // namespace

int FindWide(std::u16string_view str, std::u16string_view sub) {
  // The library would find an empty string at 0; answering -1 here also makes WidePos give 0 for
  // one.
  if (sub.empty()) return -1;
  size_t p = str.find(sub);
  return p == std::u16string_view::npos ? -1 : static_cast<int>(p);
}

int FindWideChar(std::u16string_view str, char16_t ch) {
  size_t p = str.find(ch);
  return p == std::u16string_view::npos ? -1 : static_cast<int>(p);
}

int FindWideCharLast(std::u16string_view str, char16_t ch) {
  size_t p = str.rfind(ch);
  return p == std::u16string_view::npos ? -1 : static_cast<int>(p);
}

int WidePos(std::u16string_view sub, std::u16string_view s) { return FindWide(s, sub) + 1; }

int PosFrom(std::u16string_view sub, std::u16string_view s, int offset) {
  if (sub.empty()) return 0;
  // From 1-based to 0-based: offset 2 in "abcabc" starts at index 1, finds "abc" at 3 and answers
  // 4.
  size_t from = offset <= 1 ? 0 : static_cast<size_t>(offset - 1);
  if (from > s.size()) return 0;
  size_t p = s.find(sub, from);
  return p == std::u16string_view::npos ? 0 : static_cast<int>(p) + 1;
}

WideString UpperWide(std::u16string_view s) { return MapCase(s, true); }
WideString LowerWide(std::u16string_view s) { return MapCase(s, false); }
bool SameWide(std::u16string_view a, std::u16string_view b) { return a == b; }

WideString TrimWide(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] < 33) ++b;
  while (e > b && s[e - 1] < 33) --e;
  return WideString(s.substr(b, e - b));
}

int TextWidthW(TCanvas& canvas, std::u16string_view text, int n) {
  n = std::clamp(n, 0, static_cast<int>(text.size()));
  if (n == 0) return 0;
  return canvas.TextWidth(WideToUtf8(text.substr(0, n)));
}

int CountFittingChars(TCanvas& canvas, std::u16string_view text, int n, int& width, int maxExtent) {
  width = 0;
  n = std::clamp(n, 0, static_cast<int>(text.size()));
  if (maxExtent <= 0 || n == 0) return 0;
  // Widths grow with the number of characters: bisect for the largest count
  // that fits.
  int full = TextWidthW(canvas, text, n);
  if (full <= maxExtent) {
    width = full;
    return n;
  }
  // The whole run is already known to be too wide, so hi starts at n - 1. With 10 units per
  // character, n = 10 and maxExtent = 64, the tries are 5 (fits), 8 and 7 (too wide) and 6 (fits),
  // giving 6 and width 60.
  int lo = 0, hi = n - 1, best = 0, bestWidth = 0;
  while (lo <= hi) {
    int mid = (lo + hi + 1) / 2;
    int w = TextWidthW(canvas, text, mid);
    if (w <= maxExtent) {
      best = mid;
      bestWidth = w;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
    if (mid == 0) break;
  }
  width = bestWidth;
  return best;
}

void DrawWrappedText(TCanvas& canvas, int left, int top, int right, int bottom, std::u16string_view text) {
  const int lineHeight = canvas.TextHeight("Ag");
  int y = top;
  size_t i = 0;
  // Each pass draws the text from i to lineEnd and moves on by at least one word or one line
  // break. A line that starts above bottom is still drawn, its rectangle cut at bottom.
  while (i < text.size() && y < bottom) {
    // Take words while they fit; a word wider than the box goes alone.
    size_t lineEnd = i, j = i;
    while (j < text.size() && text[j] != u'\r' && text[j] != u'\n') {
      size_t k = j;
      while (k < text.size() && text[k] == u' ') ++k;
      while (k < text.size() && text[k] != u' ' && text[k] != u'\r' && text[k] != u'\n') ++k;
      // lineEnd > i holds once a word has been taken, so the first word is accepted without
      // measuring; otherwise an overlong word would leave the line empty and the outer loop would
      // not advance.
      if (lineEnd > i && TextWidthW(canvas, text.substr(i), static_cast<int>(k - i)) > right - left) break;
      lineEnd = j = k;
    }
    canvas.TextRect(Rect(left, y, right, std::min(bottom, y + lineHeight)), left, y,
                    WideToUtf8(text.substr(i, lineEnd - i)));
    y += lineHeight;
    i = lineEnd;
    // A CR LF pair counts as one break, while two LFs leave an empty line between.
    if (i < text.size() && text[i] == u'\r') ++i;
    if (i < text.size() && text[i] == u'\n') ++i;
    while (i < text.size() && text[i] == u' ') ++i;
  }
}

TRect ClipToRect(TCanvas& canvas, const TRect& rect, const std::optional<TRect>& current) {
  TRect r = current ? IntersectRect(rect, *current) : rect;
  canvas.SetClipRect(r);
  return r;
}

void RestoreClip(TCanvas& canvas, const std::optional<TRect>& old) {
  if (old)
    canvas.SetClipRect(*old);
  else
    canvas.ClearClipRect();
}

std::string SourceToFileName(const std::string& name) {
  std::string s = name;
  // Percent escapes, until the first "%" that does not begin one. The
  // search goes on after each decoded character: a "%" decoded from "%25"
  // is part of the name, not the start of another escape.
  for (size_t p = s.find('%'); p != std::string::npos; p = s.find('%', p + 1)) {
    if (p == 0 || p + 2 >= s.size()) break;
    int hi = HexValue(s[p + 1]), lo = HexValue(s[p + 2]);
    if (hi < 0 || lo < 0) break;
    s.replace(p, 3, 1, static_cast<char>(hi * 16 + lo));
  }
  if (s.find('/') != std::string::npos || s.find('\\') != std::string::npos) {
    // "file:///home/x" and "file://host/x" keep the slash that begins the
    // path; "file:/x" likewise.
    std::string lower = LowerAscii(s);
    size_t p;
    // Positions found in lower hold in s, since LowerAscii keeps the length. The longer prefix is
    // tested first because "file:/" matches it too and would leave two more slashes.
    if ((p = lower.find("file://")) != std::string::npos)
      s.erase(p, 7);
    else if ((p = lower.find("file:/")) != std::string::npos)
      s.erase(p, 5);
    std::replace(s.begin(), s.end(), '\\', '/');
  }
  return s;
}

std::string SourceToFileNameWithRoot(const std::string& name, const std::string& root) {
  std::string s = Trim(SourceToFileName(name));
  if (!s.empty() && !root.empty() && s[0] == '/' && s.rfind("//", 0) != 0) return root + s;
  return s;
}

void FillRectColor(TCanvas& canvas, int x1, int y1, int x2, int y2, TColor color) {
  TBrush old = canvas.Brush;
  canvas.Brush = TBrush{color, TBrushStyle::bsSolid};
  canvas.FillRect(Rect(x1, y1, x2, y2));
  canvas.Brush = old;
}

void DrawControlFrame(TCanvas& canvas, int x1, int y1, int x2, int y2, bool raised, bool grey, TColor color) {
  TPen oldPen = canvas.Pen;
  FillRectColor(canvas, x1, y1, x2 - 1, y2 - 1, grey ? clBtnFace : color);
  canvas.Pen = TPen{raised ? clSilver : clBtnShadow, 2, TPenStyle::psSolid};
  // One path goes round the box: left and top in the first colour, then right and bottom in the
  // second, each LineTo starting where the last ended.
  canvas.MoveTo(x1, y2 - 1);
  canvas.LineTo(x1, y1);
  canvas.LineTo(x2 - 1, y1);
  canvas.Pen.Color = raised ? clBtnShadow : clSilver;
  canvas.LineTo(x2 - 1, y2 - 1);
  canvas.LineTo(x1, y2 - 1);
  canvas.Pen = oldPen;
}

void DrawBevel(const TSectionList& document, TCanvas& canvas, int x1, int y1, int x2, int y2, bool raised,
               int width) {
  const bool whiteBackground =
      (document.Background & 0xFFFFFF) == 0xFFFFFF || ColorToRGB(document.Background) == clWhite;
  TColor light = document.Printing || whiteBackground ? clSilver : clBtnHighlight;
  DrawBevelColored(canvas, x1, y1, x2, y2, raised, width, clBtnShadow, light);
}

void DrawBevelColored(TCanvas& canvas, int x1, int y1, int x2, int y2, bool raised, int width, TColor shadow,
                      TColor light) {
  if (width <= 1) {
    // The colours go on unswapped, as DrawBevelLine does its own exchange for raised boxes.
    DrawBevelLine(canvas, x1, y1, x2, y2, raised, shadow, light);
    return;
  }
  if (raised) std::swap(shadow, light);
  // The band between the outer and the inner rectangle: left and top in the
  // shadow colour, right and bottom in the light one, mitred at the corners.
  const int ol = x1 - width + 1, ot = y1 - width + 1, or_ = x2 + width, ob = y2 + width;
  const int il = x1 + 1, it = y1 + 1, ir = x2, ib = y2;
  TBrush oldBrush = canvas.Brush;
  TPen oldPen = canvas.Pen;
  canvas.Pen.Style = TPenStyle::psClear;
  canvas.Brush = TBrush{shadow, TBrushStyle::bsSolid};
  canvas.Polygon({{ol, ot}, {or_, ot}, {ir, it}, {il, it}});
  canvas.Polygon({{ol, ot}, {il, it}, {il, ib}, {ol, ob}});
  canvas.Brush.Color = light;
  canvas.Polygon({{or_, ot}, {or_, ob}, {ir, ib}, {ir, it}});
  canvas.Polygon({{ol, ob}, {il, ib}, {ir, ib}, {or_, ob}});
  canvas.Brush = oldBrush;
  canvas.Pen = oldPen;
}

void DrawBevelLine(TCanvas& canvas, int x1, int y1, int x2, int y2, bool raised, TColor shadow, TColor light) {
  // Only the vertical extent is limited: a box from -3000 to 9000 is drawn as one from -200 to
  // 5000, so its top and bottom lines appear at those limits.
  y1 = std::max(y1, BevelTopLimit);
  y2 = std::min(y2, BevelBottomLimit);
  TPen old = canvas.Pen;
  canvas.Pen.Color = raised ? light : shadow;
  canvas.MoveTo(x1, y2);
  canvas.LineTo(x1, y1);
  canvas.LineTo(x2, y1);
  canvas.Pen.Color = raised ? shadow : light;
  canvas.LineTo(x2, y2);
  canvas.LineTo(x1, y2);
  canvas.Pen = old;
}

std::string FullPath(const std::string& name) {
  if (name.empty()) return name;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(name), ec);
  if (ec) p = std::filesystem::path(name);
  // Normalising works on the text alone: "/a/b/../c.png" becomes "/a/c.png" without following
  // symbolic links.
  return p.lexically_normal().string();
}

void SplitFileReference(const std::string& reference, std::string& file, std::string& anchor) {
  auto isFile = [](const std::string& name) {
    std::error_code ec;
    return !name.empty() && std::filesystem::exists(name, ec) && !std::filesystem::is_directory(name, ec);
  };
  size_t cut = std::string::npos;
  if (!isFile(reference)) {
    for (size_t hash = reference.find('#'); hash != std::string::npos; hash = reference.find('#', hash + 1))
      if (isFile(reference.substr(0, hash))) {
        cut = hash;
        break;
      }
    if (cut == std::string::npos) {
      const size_t slash = reference.rfind('/');
      // For a missing "docs#1/page.htm#top" the search starts at 7, after the slash, and gives
      // "docs#1/page.htm" and "top".
      cut = reference.find('#', slash == std::string::npos ? 0 : slash + 1);
    }
  }
  file = reference.substr(0, cut);
  anchor = cut == std::string::npos ? std::string() : reference.substr(cut + 1);
}

std::string ExpandSourceName(const std::string& name, const std::string& serverRoot,
                             const std::string& documentBase, const std::string& loadedFile) {
  size_t scheme = name.find("://");
  // A scheme needs at least one character before "://"; file URLs go on to be decoded below.
  if (scheme != std::string::npos && scheme >= 1 && LowerAscii(name).find("file://") == std::string::npos)
    return name;
  std::string s = SourceToFileNameWithRoot(Trim(name), serverRoot);
  if (!s.empty() && s[0] == '/') return FullPath(s);
  if (LowerAscii(documentBase) == "dospath") return s;
  auto folderOf = [](const std::string& file) {
    std::filesystem::path p(file);
    std::string folder = p.parent_path().string();
    // parent_path drops the final slash, so it is put back; for a bare file name the folder stays
    // empty, as a lone "/" would point at the root.
    return folder.empty() ? folder : folder + "/";
  };
  // The base may be a file URL or hold escapes, so it is decoded; loadedFile is used as it stands.
  // Base "/docs/index.htm" and "img/a.png" give "/docs/img/a.png".
  if (!documentBase.empty()) return FullPath(folderOf(SourceToFileName(documentBase)) + s);
  return FullPath(folderOf(loadedFile) + s);
}
