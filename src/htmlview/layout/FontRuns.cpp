/*
 * Gives each text run a measured font and keeps the runs of a section in step with its characters.
 * A font change goes through SwapFont, which measures the font and interns the result as a shared
 * face, so the old face is replaced and never edited. Links, targets and titles live in a separate
 * block that is made on first need, and readers get shared empty values until then. Link styles
 * are picked from four stored descriptions by the visited and hover flags. The list functions rely
 * on runs being sorted by StartAt, and DeleteChar restores that order's uniqueness after an edit.
 */
#include "FontRuns.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "ScreenInfo.h"

namespace {
constexpr int PointsPerInch = 72;
// Integer division, so a height of 19 gives an overhang of 1 and a height below 10 gives none.
constexpr int SlantDivisor = 10;  // italic overhang: a tenth of the height

// The font with the metrics the screen's measurer gives it now.
TRunFace Measured(const htmlview::TMyFont& font) {
  // The measurer takes a positive height while the font stores it negated, hence the sign change.
  // The character set it reports replaces the requested one in the face, so a later UpdateMetrics
  // starts from that reported set.
  TRunFace face;
  face.Font = font;
  const TFontMeasure m = ScreenFontMeasurer().Measure(font.Name, -font.Height, font.Style, font.Charset);
  face.CharHeight = m.Height;
  face.MaxCharWidth = m.MaxCharWidth;
  face.LineFontHeight = m.Height + m.ExternalLeading;
  face.FontDescent = m.Descent;
  face.SlantExtra = (font.Style & fsItalic) ? face.CharHeight / SlantDivisor : 0;
  face.Font.Charset = m.Charset;
  return face;
}
}  // namespace

// Must agree with operator==: equal faces have to hash alike or interning would make duplicates.
// Leaving a field out only costs collisions. The mixing depends on order, so equal numbers in
// different fields give different steps.
size_t TRunFace::Hash() const {
  const htmlview::TMyFont& f = Font;
  size_t h = std::hash<std::string>()(f.Name);
  for (long long v : {static_cast<long long>(f.Height), static_cast<long long>(f.Style),
                      static_cast<long long>(f.Color), static_cast<long long>(f.Charset),
                      static_cast<long long>(f.BGColor), static_cast<long long>(f.tmHeight),
                      static_cast<long long>(f.tmDescent), static_cast<long long>(f.tmExternalLeading),
                      static_cast<long long>(f.tmAveCharWidth), static_cast<long long>(f.tmMaxCharWidth),
                      static_cast<long long>(f.tmCharset), static_cast<long long>(f.CharExtra),
                      static_cast<long long>(LineFontHeight), static_cast<long long>(CharHeight),
                      static_cast<long long>(MaxCharWidth), static_cast<long long>(SlantExtra),
                      static_cast<long long>(FontDescent)})
    h = HashMix(h, v);
  return h;
}

TFontObj::TFontObj(int startAt, const htmlview::TMyFont& font) : StartAt(startAt), Face(Measured(font)) {}

const TUrlTarget& TFontObj::EmptyTarget() {
  static const TUrlTarget empty;
  return empty;
}

const std::string& TFontObj::NoText() {
  static const std::string none;
  return none;
}

TFontObj::TExtras& TFontObj::OwnExtras() {
  if (!Extras) Extras = std::make_unique<TExtras>();
  return *Extras;
}

// An existing target is returned as it is; emplacing again would discard the link data.
TUrlTarget& TFontObj::OwnTarget() {
  TExtras& extras = OwnExtras();
  if (!extras.Target) extras.Target.emplace();
  return *extras.Target;
}

void TFontObj::SetHintText(const std::string& text) {
  if (Extras)
    Extras->Hint = text;
  else if (!text.empty())
    OwnExtras().Hint = text;
}

// An empty target on a run without its own one stores nothing, which keeps plain runs small. A run
// that already has a target is assigned in place, even with an empty value, so pointers to that
// target stay valid.
void TFontObj::SetTarget(const TUrlTarget& target) {
  const bool empty = target.Url.empty() && target.Target.empty() && target.ID == 0 && target.Attributes.empty() &&
                     target.Start == -1 && target.Last == -1 && target.TabIndex == 0;
  if (Extras && Extras->Target)
    *Extras->Target = target;
  else if (!empty)
    OwnTarget() = target;
}

// The constructor measures the font anew. A link's copy starts with both style flags false, so it
// takes style 0 to match them, whatever the source shows at the moment. The four styles are copied
// by value, and the copy owns its own array.
std::unique_ptr<TFontObj> TFontObj::CreateCopy() const {
  auto copy = std::make_unique<TFontObj>(StartAt, RunFont());
  copy->ScriptKind = ScriptKind;
  copy->SetTarget(Target());
  if (const TFontInfoArray* fonts = LinkFonts()) {
    copy->EnsureLinkFonts();
    *copy->LinkFonts() = *fonts;
    copy->ApplyStyle(fonts->Ar[0]);
  }
  return copy;
}

// The font may be a reference into the current face, as in UpdateMetrics. The new face is complete
// before the assignment releases the old one, so the reference holds long enough.
void TFontObj::SwapFont(const htmlview::TMyFont& font) { Face = TRunFaceRef(Measured(font)); }

void TFontObj::EnsureLinkFonts() {
  TExtras& extras = OwnExtras();
  if (!extras.LinkFonts) extras.LinkFonts = std::make_unique<TFontInfoArray>();
}

// Starts from the current font so that fields the description lacks, such as CharExtra, survive.
// At 96 pixels per inch, 12 points give 96 * 12 / 72 = 16, stored as -16.
void TFontObj::ApplyStyle(const ThtFontInfo& info) {
  htmlview::TMyFont font = RunFont();
  font.Name = info.iName;
  font.Height = -static_cast<int>(std::lround(ScreenPixelsPerInch() * info.iSize / PointsPerInch));
  font.Style = info.iStyle;
  font.BGColor = info.ibgColor;
  font.Color = info.iColor;
  font.Charset = info.iCharset;
  SwapFont(font);
}

// Visited adds 1 and hover adds 2, so a visited link under the mouse uses entry 3. A run without
// link fonts keeps its font.
void TFontObj::ApplyLinkStyle() {
  if (const TFontInfoArray* fonts = LinkFonts()) ApplyStyle(fonts->Ar[(ShowVisited ? 1 : 0) + (ShowHover ? 2 : 0)]);
}

// The early return avoids measuring again when nothing changes.
void TFontObj::ShowVisitedStyle(bool value) {
  if (value == ShowVisited) return;
  ShowVisited = value;
  ApplyLinkStyle();
}

void TFontObj::ShowHoverStyle(bool value) {
  if (value == ShowHover) return;
  ShowHover = value;
  ApplyLinkStyle();
}

// Walks outwards from this run in both directions and stops at the first run with another target
// ID, so a separate stretch with the same ID further on is not touched. When this run is not in
// the list, it alone changes.
void TFontObj::SetLinkHover(const std::vector<TFontObj*>& runs, bool value) {
  ShowHoverStyle(value);
  auto at = std::find(runs.begin(), runs.end(), this);
  if (at == runs.end()) return;
  for (auto it = at + 1; it != runs.end() && (*it)->Target().ID == Target().ID; ++it) (*it)->ShowHoverStyle(value);
  for (auto it = at; it != runs.begin() && (*(it - 1))->Target().ID == Target().ID; --it) (*(it - 1))->ShowHoverStyle(value);
}

// Searches from the end, so the first hit is the latest run that covers index. With starts 0, 5
// and 9, index 7 finds run 1. Without a hit the result is null and runIndex is -1.
TFontObj* TFontList::RunAt(int index, int& runIndex) const {
  runIndex = -1;
  for (int i = static_cast<int>(Runs.size()) - 1; i >= 0; --i)
    if (Runs[i]->StartAt <= index) {
      runIndex = i;
      return Runs[i].get();
    }
  return nullptr;
}

TFontObj* TFontList::FontAt(int index, int& overhang) const {
  int i;
  TFontObj* f = RunAt(index, i);
  overhang = f ? f->SlantExtra() : 0;
  return f;
}

// With starts 0, 5 and 9 and length 12, index 7 gives 2 (up to 9) and index 10 gives 2 (up to the
// end).
int TFontList::RunLengthAt(int index, int length) const {
  for (const auto& r : Runs)
    if (r->StartAt > index) return r->StartAt - index;
  return length - index;
}

// A run that starts exactly at index stays put, as its next character moves into that place. With
// starts 0, 5 and 6, deleting character 5 gives 0, 5, 5, and the middle run, now without
// characters, goes.
void TFontList::DeleteChar(int index, std::vector<TFontObj*>* linkRuns) {
  for (auto& r : Runs)
    if (r->StartAt > index) --r->StartAt;
  for (size_t i = 1; i < Runs.size();) {
    if (Runs[i - 1]->StartAt == Runs[i]->StartAt) {
      // Must come before the erase, which destroys the run and would leave a dangling pointer in
      // linkRuns.
      if (linkRuns) linkRuns->erase(std::remove(linkRuns->begin(), linkRuns->end(), Runs[i - 1].get()), linkRuns->end());
      // The index i stays, because the survivor has moved to i - 1 and must be compared with the
      // run after it.
      Runs.erase(Runs.begin() + static_cast<long>(i - 1));
    } else {
      ++i;
    }
  }
}
