/*
 * Stores result lines with their kinds and replays them into a document. Lines enter TResultLog
 * through Add, which first writes a heading that NameData left waiting. LinesV, CopiedFrom and
 * HeadingAt refer to the same lines by index, so a method that adds or deletes lines must keep
 * them in step. In a replay, lines with fields are split at "|" and checked before the document is
 * called.
 */
#include "ResultLog.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>

#include "AllDefs.h"
#include "CellValues.h"
#include "Colors.h"
#include "Markup.h"
#include "ModalUI.h"
#include "StringList.h"
#include "TextTable.h"

const char* const StringArrayError = "Error defining string array";

namespace {
// A whole number as the log writes it: leading blanks, a sign, decimal
// digits or "$" and hexadecimal digits; nothing may follow.
std::optional<int> ReadInteger(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // strtoll would itself skip blanks and take a second sign, so the first character must be a
  // digit here; "--5" is refused.
  if (i >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str() + i, &end, base);
  if (*end != '\0' || (base == 10 && !std::isdigit(static_cast<unsigned char>(text[i])))) return std::nullopt;
  const long long signedValue = negative ? -value : value;
  // The sign is applied in long long, so "-2147483648" still fits. A number too long for strtoll
  // comes back as its largest value and is refused here.
  if (signedValue < INT_MIN || signedValue > INT_MAX) return std::nullopt;
  return static_cast<int>(signedValue);
}

void Split(TStringList& parts, const std::string& line) { SplitString(parts, line, "|"); }

void ReplayText(TTextTable& document, const std::string& line) {
  // Only the writer's separators count, as a "|" from the data is stored as a reserved code point.
  // A line with one to four of them is shown whole.
  if (CharCount(line, '|') < 5) {
    document.AddLine(line);
    return;
  }
  TStringList f;
  Split(f, line);
  if (f.Count() != 6) return ShowMessage(StringArrayError);
  const std::optional<TColor> fontColor = StringToColor(f[1]);
  const std::optional<TColor> background = StringToColor(f[2]);
  const std::optional<int> indent = ReadInteger(f[5]);
  // All values are read before the document is touched, so a bad line adds nothing.
  if (!fontColor || !background || !indent) return ShowMessage(StringArrayError);
  document.AddFormattedLine(f[0], *fontColor, *background, ParseAlignment(f[3]), ParseFontStyles(f[4]), *indent);
}

void ReplayTableStart(TTextTable& document, const std::string& line) {
  TStringList f;
  Split(f, line);
  if (f.Count() == 2) {
    if (const auto n = ReadInteger(f[1])) return document.BeginTable(*n);
  } else if (f.Count() == 3) {
    const auto n = ReadInteger(f[1]);
    const auto m = ReadInteger(f[2]);
    if (n && m) return document.BeginTableEx(*n, *m);
  }
  // Reached with a wrong number of fields and also when a number cannot be read.
  ShowMessage(StringArrayError);
}

void ReplayPicture(TTextTable& document, const std::string& line) {
  if (line.find('|') == std::string::npos) return document.AddPicture(line);
  TStringList f;
  Split(f, line);
  if (f.Count() != 2) return ShowMessage(StringArrayError);
  document.AddCaptionedPicture(f[0], f[1]);
}
}  // namespace

void ReplayResultLine(TTextTable& document, const std::string& line, int kind) {
  switch (kind) {
    case rlCurveTitle:
    case rlText:
    case rlTableRow: ReplayText(document, line); break;
    case rlTableStart: ReplayTableStart(document, line); break;
    case rlTableEnd: document.EndTable(); break;
    case rlRule: document.AddRule(line); break;
    case rlBullet: document.AddBullet(line); break;
    case rlPicture: ReplayPicture(document, line); break;
    default: break;
  }
}

void ReplayResultLog(TTextTable& document, const TStringList& log) {
  for (int i = 0; i < log.Count(); ++i)
    if (const auto* kind = dynamic_cast<const TInteger*>(log.Objects(i)))
      ReplayResultLine(document, log[i], kind->Value);
}

TResultLog::TResultLog() : LinesV(std::make_unique<TStringList>(true)) {}
TResultLog::~TResultLog() = default;

void TResultLog::Add(const TReportLine& line, TResultLineKind kind) {
  if (Pending) {
    Written = std::move(*Pending);
    Pending.reset();
    // The old name is kept so that Truncate can go back to it when it removes this heading.
    NameBefore = std::exchange(DataName, Written.Name);
    HeadingAt = LinesV->Count();
    LinesV->AddObject(Written.Line, NewInteger(rlText));
    CopiedFrom.push_back(0);
  }
  LinesV->AddObject(line.Str(), NewInteger(kind));
  CopiedFrom.resize(static_cast<size_t>(LinesV->Count()), 0);
}

void TResultLog::AddCopied(const TReportLine& line, TResultLineKind kind, int source) {
  Add(line, kind);
  // The last entry is the line itself; a heading written by the same Add keeps source 0, so
  // RemoveCopied leaves it in place.
  CopiedFrom.back() = source;
}

void TResultLog::RemoveCopied(int source) {
  // 0 marks the ordinary lines, which would all be deleted without this test.
  if (source == 0) return;
  // Runs backwards, so a deletion shifts only lines already looked at.
  for (int i = LinesV->Count() - 1; i >= 0; --i)
    if (CopiedFrom[static_cast<size_t>(i)] == source) {
      LinesV->Delete(i);
      CopiedFrom.erase(CopiedFrom.begin() + i);
      // The heading moves up with each line removed above it: at index 5 with two such lines gone,
      // it is at 3.
      if (i < HeadingAt) --HeadingAt;
    }
}

void TResultLog::NameData(const std::string& name, const TReportLine& heading) {
  if (LinesV->Count() == 0) {
    DataName = name;
    Pending.reset();
    HeadingAt = -1;
  } else if (name == DataName) {
    // Going back to the name the lines already stand under drops a heading that was waiting for
    // another name.
    Pending.reset();
  } else {
    Pending = THeading{name, heading.Str()};
  }
}

int TResultLog::Count() const { return LinesV->Count(); }

const std::string& TResultLog::operator[](int i) const { return (*LinesV)[i]; }

TResultLineKind TResultLog::Kind(int i) const {
  // The unchecked cast relies on Add giving every line a TInteger.
  return static_cast<TResultLineKind>(static_cast<const TInteger*>(LinesV->Objects(i))->Value);
}

// DataName is left alone, since NameData replaces it while the log is empty.
void TResultLog::Clear() {
  LinesV->Clear();
  CopiedFrom.clear();
  Pending.reset();
  HeadingAt = -1;
}

void TResultLog::Truncate(int count) {
  // A negative count acts as 0 and empties the log.
  for (int i = LinesV->Count() - 1; i >= std::max(count, 0); --i) LinesV->Delete(i);
  CopiedFrom.resize(static_cast<size_t>(LinesV->Count()), 0);
  if (HeadingAt >= LinesV->Count()) {
    // The heading goes with the lines under it and waits for the next ones.
    if (!Pending) Pending = Written;
    // With heading B at index 5, Truncate(5) makes B wait again and restores the name before it.
    // Naming that earlier data next then cancels B, and no heading is written.
    DataName = NameBefore;
    HeadingAt = -1;
  }
}

void ReplayResultLog(TTextTable& document, const TResultLog& log) { ReplayResultLog(document, log.Lines()); }
