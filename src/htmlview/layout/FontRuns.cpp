#include "FontRuns.h"

#include <algorithm>
#include <cmath>

#include "ScreenInfo.h"

namespace {
constexpr int PointsPerInch = 72;
constexpr int SlantDivisor = 10;  // italic overhang: a tenth of the height
}  // namespace

TFontObj::TFontObj(int startAt, const htmlview::TMyFont& font) : StartAt(startAt), RunFont(font) { UpdateMetrics(); }

const TUrlTarget& TFontObj::EmptyTarget() {
  static const TUrlTarget empty;
  return empty;
}

const std::string& TFontObj::NoText() {
  static const std::string none;
  return none;
}

TUrlTarget& TFontObj::OwnTarget() {
  if (!LinkTarget) LinkTarget = std::make_unique<TUrlTarget>();
  return *LinkTarget;
}

void TFontObj::SetHintText(const std::string& text) {
  if (Hint)
    *Hint = text;
  else if (!text.empty())
    Hint = std::make_unique<std::string>(text);
}

void TFontObj::SetTarget(const TUrlTarget& target) {
  const bool empty = target.Url.empty() && target.Target.empty() && target.ID == 0 && target.Attributes.empty() &&
                     target.Start == -1 && target.Last == -1 && target.TabIndex == 0;
  if (LinkTarget)
    *LinkTarget = target;
  else if (!empty)
    LinkTarget = std::make_unique<TUrlTarget>(target);
}

std::unique_ptr<TFontObj> TFontObj::CreateCopy() const {
  auto copy = std::make_unique<TFontObj>(StartAt, RunFont);
  copy->ScriptKind = ScriptKind;
  copy->SetTarget(Target());
  if (LinkFonts) {
    copy->LinkFonts = std::make_unique<TFontInfoArray>(*LinkFonts);
    copy->ApplyStyle(LinkFonts->Ar[0]);
  }
  return copy;
}

void TFontObj::SwapFont(const htmlview::TMyFont& font) {
  RunFont = font;
  UpdateMetrics();
}

void TFontObj::EnsureLinkFonts() {
  if (!LinkFonts) LinkFonts = std::make_unique<TFontInfoArray>();
}

void TFontObj::ApplyStyle(const ThtFontInfo& info) {
  RunFont.Name = info.iName;
  RunFont.Height = -static_cast<int>(std::lround(ScreenPixelsPerInch() * info.iSize / PointsPerInch));
  RunFont.Style = info.iStyle;
  RunFont.BGColor = info.ibgColor;
  RunFont.Color = info.iColor;
  RunFont.Charset = info.iCharset;
  UpdateMetrics();
}

void TFontObj::ApplyLinkStyle() {
  if (LinkFonts) ApplyStyle(LinkFonts->Ar[(ShowVisited ? 1 : 0) + (ShowHover ? 2 : 0)]);
}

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

void TFontObj::SetLinkHover(const std::vector<TFontObj*>& runs, bool value) {
  ShowHoverStyle(value);
  auto at = std::find(runs.begin(), runs.end(), this);
  if (at == runs.end()) return;
  for (auto it = at + 1; it != runs.end() && (*it)->Target().ID == Target().ID; ++it) (*it)->ShowHoverStyle(value);
  for (auto it = at; it != runs.begin() && (*(it - 1))->Target().ID == Target().ID; --it) (*(it - 1))->ShowHoverStyle(value);
}

void TFontObj::UpdateMetrics() {
  TFontMeasure m = ScreenFontMeasurer().Measure(RunFont.Name, -RunFont.Height, RunFont.Style, RunFont.Charset);
  CharHeight = m.Height;
  MaxCharWidth = m.MaxCharWidth;
  LineFontHeight = m.Height + m.ExternalLeading;
  FontDescent = m.Descent;
  SlantExtra = (RunFont.Style & fsItalic) ? CharHeight / SlantDivisor : 0;
  RunFont.Charset = m.Charset;
}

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
  overhang = f ? f->SlantExtra : 0;
  return f;
}

int TFontList::RunLengthAt(int index, int length) const {
  for (const auto& r : Runs)
    if (r->StartAt > index) return r->StartAt - index;
  return length - index;
}

void TFontList::DeleteChar(int index, std::vector<TFontObj*>* linkRuns) {
  for (auto& r : Runs)
    if (r->StartAt > index) --r->StartAt;
  for (size_t i = 1; i < Runs.size();) {
    if (Runs[i - 1]->StartAt == Runs[i]->StartAt) {
      if (linkRuns) linkRuns->erase(std::remove(linkRuns->begin(), linkRuns->end(), Runs[i - 1].get()), linkRuns->end());
      Runs.erase(Runs.begin() + static_cast<long>(i - 1));
    } else {
      ++i;
    }
  }
}
