/*
 * Gathers the inline content of one stretch of a document and turns it into finished text that can
 * be searched, copied and mapped to source positions. While filling, characters, break letters and
 * source positions grow side by side, and font runs, pictures and controls refer to them by index
 * into Text. Finishing then removes surplus characters, moves those indexes along and condenses
 * the positions into SourceMap, so it must come after all filling and before any query. Link runs
 * are also listed in the document by address, so a run that is replaced or dropped has to be taken
 * out there first.
 */
#include "TextSection.h"

#include "FormControls.h"

#include <algorithm>

#include "Attributes.h"
#include "CssText.h"
#include "CssValues.h"
#include "FormControls.h"
#include "PanelObj.h"
#include "SectionList.h"
#include "StyleProperties.h"
#include "Tokens.h"
#include "ViewerHelpers.h"

namespace {
constexpr int MaxIndentPercent = 90;  // a larger percentage leaves no room for the first line

const std::string* TextValue(const TProperties& p, int index) { return std::get_if<std::string>(&p.Props[index]); }

// The numbers are those of TextAlign; a missing, non-string or unknown value falls back to 1,
// left.
uint8_t AlignOf(const TProperties& p) {
  const std::string* t = TextValue(p, piTextAlign);
  if (!t) return 1;
  if (*t == "right") return 3;
  if (*t == "center") return 2;
  if (*t == "justify") return 4;
  return 1;
}

// Only the first character of the result is taken, so one character always becomes one and indexes
// into Text stay valid.
char16_t LowerChar(char16_t c) { return LowerWide(std::u16string_view(&c, 1))[0]; }
char16_t UpperChar(char16_t c) { return UpperWide(std::u16string_view(&c, 1))[0]; }

// A copy of a run's link and title with another font, for small-caps stretches.
std::unique_ptr<TFontObj> CloneRun(const TFontObj& proto, int startAt, const htmlview::TMyFont& font) {
  // The target goes along, so the small-caps pieces of a link stay link runs and AddRun lists each
  // piece on its own.
  auto run = std::make_unique<TFontObj>(startAt, font);
  run->SetHintText(proto.HintText());
  run->ScriptKind = proto.ScriptKind;
  run->SetTarget(proto.Target());
  return run;
}
}  // namespace

TSection::TSection(TSectionList* document, bool firstInBlock, TCellBasic*, const TUrlTarget* linkTarget,
                   TProperties& properties, TAttributeList* attributes)
    : TSectionBase(document) {
  // A run at index 0 gives the text a font from its first character, and gives StartFontRun a
  // previous run to take the link from.
  auto run = MakeRun(properties, 0);
  if (linkTarget && !linkTarget->Url.empty()) {
    // The target must be set before AddRun, which looks at its URL to decide whether the run joins
    // the document's link lists.
    run->SetTarget(*linkTarget);
    MakeLinkRun(*run, properties);
  }
  AddRun(std::move(run));
  ReadRunProperties(properties);
  LeadingHeight = properties.GetLineHeight(properties.EmSize);
  if (firstInBlock) {
    bool isPercent = false;
    int indent = properties.GetTextIndent(isPercent);
    // 120 percent becomes 90; smaller and negative percentages pass unchanged.
    if (isPercent) TextIndentPercent = std::min(indent, MaxIndentPercent);
    else TextIndent = indent;
  }
  // The attribute takes precedence over the style property. Any value but "left" and "right", an
  // empty one included, clears both sides.
  const TAttribute* clear = attributes ? attributes->Find(sym::Clear) : nullptr;
  if (clear) {
    const std::string v = css::LowerCase(clear->Value);
    ClearBreak = v == "left" ? 1 : v == "right" ? 2 : 3;
  } else {
    int c = 0;
    if (properties.GetClear(c)) ClearBreak = static_cast<uint8_t>(c);
  }
  if (attributes && Document && Document->NameTable) {
    const std::string id = attributes->GetID();
    // The table is given this section itself, so Unlink must remove the entry before a dropped
    // section is freed.
    if (!id.empty()) Document->NameTable->AddObject(id, this);
  }
  TextAlign = AlignOf(properties);
  const std::string* wrap = TextValue(properties, piWordWrap);
  WrapAnywhere = wrap && *wrap == "break-word";
}

// SourcePositions and LineList are not taken over, so the copy relies on the source's finished
// SourceMap and needs a layout of its own. The runs are added directly, not through AddRun, so the
// copy puts nothing into the document's link lists.
TSection::TSection(TSectionList* document, const TSection& source)
    : TSectionBase(document, source), OrdinalNumber(source.OrdinalNumber), Text(source.Text),
      BreakTable(source.BreakTable), SourceMap(source.SourceMap), LeadingHeight(source.LeadingHeight),
      TextIndent(source.TextIndent), TextIndentPercent(source.TextIndentPercent), TextAlign(source.TextAlign),
      ClearBreak(source.ClearBreak), HoldsAnchor(source.HoldsAnchor), WrapAnywhere(source.WrapAnywhere),
      Finished(source.Finished) {
  Length = source.Length;
  for (const auto& r : source.FontRuns.Runs) FontRuns.Add(r->CreateCopy());
  if (source.Extras) Extras = std::make_unique<TExtras>(document, *source.Extras);
}

// Pictures are copied for the new document while the control pointers are shared. FloatSpots
// starts empty, as its entries point at the objects placed by the source's last layout.
TSection::TExtras::TExtras(TSectionList* document, const TExtras& source)
    : Pictures(document, source.Pictures), Controls(source.Controls) {}

// Made on first use; call it only to add something, since Pictures() and Controls() already cope
// with a null Extras.
TSection::TExtras& TSection::OwnExtras() {
  if (!Extras) Extras = std::make_unique<TExtras>();
  return *Extras;
}

// One empty list shared by all sections without extras, so that Pictures() can return a reference
// in either case.
const TImageObjList& TSection::NoPictures() {
  static const TImageObjList none;
  return none;
}

const TCompactVector<TFormControlObj*>& TSection::NoControls() {
  static const TCompactVector<TFormControlObj*> none;
  return none;
}

TSection::~TSection() = default;

std::unique_ptr<TSectionBase> TSection::CreateCopy(TSectionList* document) const {
  return std::make_unique<TSection>(document, *this);
}

std::unique_ptr<TFontObj> TSection::MakeRun(TProperties& properties, int startAt) {
  std::unique_ptr<htmlview::TMyFont> font = properties.GetFont();
  auto run = std::make_unique<TFontObj>(startAt, *font);
  run->SetHintText(properties.PropTitle);
  TAlignValue align = aNone;
  // Other vertical alignments leave ScriptKind at its default.
  if (properties.GetVertAlign(align) && (align == aSub || align == aSuper)) run->ScriptKind = align;
  return run;
}

// The run gets its own set of link fonts and starts out in the first of them. Without link fonts
// in the properties it keeps the font from MakeRun.
void TSection::MakeLinkRun(TFontObj& run, TProperties& properties) {
  if (!properties.LinkFonts) return;
  run.EnsureLinkFonts();
  *run.LinkFonts() = *properties.LinkFonts;
  run.ApplyStyle(run.LinkFonts()->Ar[0]);
}

// Entries are found by the address of the run and of its target, so this has to be called while
// the run still exists. Print copies list no links, hence the early return.
void TSection::Delist(TFontObj& run) {
  if (!Document || Document->PrintCopy || !IsLinkRun(run)) return;
  // Runs leave while the parser is near them: search from the end.
  auto& list = Document->LinkRuns;
  auto it = std::find(list.rbegin(), list.rend(), &run.Target());
  // base() of a reverse iterator points one past its element, so it is advanced first: for a match
  // at index 3, it.base() is index 4 and std::next(it).base() is index 3.
  if (it != list.rend()) list.erase(std::next(it).base());
  auto& fonts = Document->LinkFonts;
  auto font = std::find(fonts.rbegin(), fonts.rend(), &run);
  if (font != fonts.rend()) fonts.erase(std::next(font).base());
  // The run is about to go, and HoverLink would be left pointing at freed memory.
  if (Document->HoverLink == &run) Document->HoverLink = nullptr;
}

void TSection::AddRun(std::unique_ptr<TFontObj> run) {
  auto& runs = FontRuns.Runs;
  const bool listed = Document && !Document->PrintCopy;
  // A last run with the same start covers no characters and is replaced; a SetLink on a still
  // empty section thus replaces the constructor's run. The old run is destroyed here, so callers
  // must not use references to it afterwards.
  if (!runs.empty() && runs.back()->StartAt == run->StartAt) {
    Delist(*runs.back());
    runs.pop_back();
  }
  if (listed && IsLinkRun(*run)) {
    // These pointers outlive the move into FontRuns below, because moving the unique_ptr leaves
    // the run where it is on the heap.
    Document->LinkRuns.push_back(&run->OwnTarget());
    Document->LinkFonts.push_back(run.get());
    // The link's focus window, made with its first run.
    if (Document->ControlHost && !Document->ManyLinks && !Document->LinkFocusOf(run->Target().ID))
      Document->LinkFocus.push_back(std::make_unique<TLinkFocus>(Document, run->Target().ID, run->Target().TabIndex));
  }
  runs.push_back(std::move(run));
}

void TSection::ReadRunProperties(TProperties& properties) {
  CurrentTransform = static_cast<uint8_t>(properties.GetTextTransform());
  SmallCaps = properties.GetFontVariant() == "small-caps";
  // The font belonged to the previous properties; AppendToken makes small capitals only while one
  // is present.
  if (Extras) Extras->SmallCapsFont.reset();
  if (SmallCaps) {
    // One "small" step below the element's own size.
    TProperties small;
    small.Inherit("small", properties);
    small.Props[piFontSize] = FontSizeConv("smaller", properties.GetFontInfo().iSize);
    OwnExtras().SmallCapsFont = small.GetFont();
  }
}

void TSection::StartFontRun(TProperties& properties) {
  auto run = MakeRun(properties, static_cast<int>(Text.size()));
  // Taken before AddRun, which may destroy that previous run, and before IsLinkRun, which depends
  // on the URL.
  if (!FontRuns.Runs.empty()) run->SetTarget(FontRuns.Runs.back()->Target());
  if (IsLinkRun(*run)) MakeLinkRun(*run, properties);
  AddRun(std::move(run));
  ReadRunProperties(properties);
}

void TSection::SetLink(THtmlSymbol symbol, TProperties& properties, const TUrlTarget& linkTarget) {
  auto run = MakeRun(properties, static_cast<int>(Text.size()));
  run->SetTarget(linkTarget);
  // The symbol decides only about the link fonts; whether the run is listed as a link depends on
  // its target's URL.
  if (symbol == sym::A && IsLinkRun(*run)) MakeLinkRun(*run, properties);
  AddRun(std::move(run));
  ReadRunProperties(properties);
}

// Adds one entry to each of the three arrays; RemoveChars and CompleteFinish count on their
// staying in step.
void TSection::AppendChar(char16_t ch, int sourcePos, bool noBreak) {
  Text.push_back(ch);
  SourcePositions.push_back(sourcePos);
  BreakTable.push_back(noBreak || Preformatted() ? 'n' : 'y');
}

// The characters are first appended with the text transform applied; with small caps, a second
// pass capitalizes them in place and splits them into runs.
void TSection::AppendToken(const TokenObj& token, bool noBreak) {
  const int n = token.Length();
  if (n == 0) return;
  const int start = static_cast<int>(Text.size());
  Text.reserve(start + n);
  for (int i = 0; i < n; ++i) {
    char16_t ch = token.CharAt(i);
    if (CurrentTransform == 1) ch = UpperChar(ch);
    else if (CurrentTransform == 2) ch = LowerChar(ch);
    AppendChar(ch, token.PositionAt(i), noBreak);
  }
  if (!SmallCaps || !Extras || !Extras->SmallCapsFont || FontRuns.Runs.empty()) return;
  // Lower-case stretches become capitals in the smaller font; capitals that
  // were capitals already keep the normal font. Characters without case
  // neither start nor end a stretch.
  const std::unique_ptr<TFontObj> normal = CloneRun(*FontRuns.Runs.back(), 0, FontRuns.Runs.back()->RunFont());
  bool inSmall = false;
  for (int i = start; i < start + n; ++i) {
    const char16_t ch = Text[i];
    const char16_t upper = UpperChar(ch);
    // For "aB1c" appended at 0, the small font starts at 0, the normal one at 1 and the small one
    // again at 3; the "1" stays in the run of the "B" before it.
    if (upper != ch) {
      Text[i] = upper;
      if (!inSmall) AddRun(CloneRun(*normal, i, *Extras->SmallCapsFont));
      inSmall = true;
    } else if (LowerChar(ch) != ch && inSmall) {
      AddRun(CloneRun(*normal, i, normal->RunFont()));
      inSmall = false;
    }
  }
  // This run is still empty: the next text takes the normal font from it, or a run starting at the
  // same index replaces it.
  if (inSmall) AddRun(CloneRun(*normal, start + n, normal->RunFont()));
}

TImageObj* TSection::InsertImage(TAttributeList& attributes, TCellBasic*, int sourcePos) {
  // The index is read before the placeholder is appended, so it is the placeholder's own. The
  // section keeps the image, and the caller gets a plain pointer.
  auto image = std::make_unique<TImageObj>(Document, attributes, static_cast<int>(Text.size()));
  TImageObj* raw = image.get();
  OwnExtras().Pictures.Add(std::move(image));
  AppendChar(ImageChar, sourcePos);
  MaxWidthCache = 0;
  return raw;
}

TPanelObj* TSection::InsertPanel(const TAttributeList& attributes, int sourcePos) {
  return AddPanel(std::make_unique<TPanelObj>(Document, static_cast<int>(Text.size()), attributes, false), sourcePos);
}

TPanelObj* TSection::AddPanel(std::unique_ptr<TPanelObj> panel, int sourcePos) {
  TPanelObj* raw = panel.get();
  // A panel made beforehand may carry another index, so it is set to the placeholder's here.
  raw->TextPos = static_cast<int>(Text.size());
  OwnExtras().Pictures.Add(std::move(panel));
  AppendChar(ImageChar, sourcePos);
  MaxWidthCache = 0;
  return raw;
}

TFormControlObj* TSection::ControlAt(int index) const {
  for (TFormControlObj* c : Controls())
    if (c->Position == index) return c;
  return nullptr;
}

TFormControlObj* TSection::InsertControl(uint8_t symbol, TProperties& properties, int sourcePos, TCellBasic* ownerCell,
                                         TAttributeList& attributes, ThtmlForm*& currentForm) {
  const int at = static_cast<int>(Text.size());
  TNewControls made = MakeFormControls(Document, currentForm, symbol, attributes, at, properties);
  if (!made.First) return nullptr;
  MaxWidthCache = 0;
  // An image input gets a single picture placeholder and is not entered in Controls, so ControlAt
  // does not find it; the two objects are joined by the pointers set here.
  if (auto* button = dynamic_cast<TImageFormControlObj*>(made.First)) {
    // The picture is the button; it takes the element's style.
    TImageObj* image = InsertImage(attributes, ownerCell, sourcePos);
    image->FormControl = button;
    button->Image = image;
    image->ApplyStyle(properties);
    return button;
  }
  for (TFormControlObj* c : {made.First, made.Second}) {
    // A hidden field takes no character and no place in Controls, yet it can still be the answer.
    if (!c || dynamic_cast<THiddenFormControlObj*>(c)) continue;
    // Read anew for each control: with 7 characters present, the first lands at 7 and the second
    // at 8.
    c->Position = static_cast<int>(Text.size());
    OwnExtras().Controls.push_back(c);
    AppendChar(ControlChar, sourcePos);
  }
  return made.First;
}

void TSection::AllowBreakHere() {
  // Replaces whatever letter was there, so a line may end here even inside NOBR. Before the first
  // character it does nothing.
  if (!BreakTable.empty()) BreakTable.back() = 'a';
}

void TSection::RemoveChars(const std::vector<bool>& drop) {
  const int n = static_cast<int>(Text.size());
  // keptBefore[i] is the new index of character i, or of the next kept one if i is dropped.
  // Dropping index 1 of "a  b" gives 0, 1, 1, 2, 3. The extra last entry serves runs that start at
  // the end of the text.
  std::vector<int> keptBefore(n + 1, 0);
  int k = 0;
  for (int i = 0; i < n; ++i) {
    keptBefore[i] = k;
    if (!drop[i]) {
      Text[k] = Text[i];
      BreakTable[k] = BreakTable[i];
      if (i < static_cast<int>(SourcePositions.size())) SourcePositions[k] = SourcePositions[i];
      ++k;
    }
  }
  keptBefore[n] = k;
  if (k == n) return;
  Text.resize(k);
  BreakTable.resize(k);
  SourcePositions.resize(std::min<size_t>(SourcePositions.size(), k));
  for (auto& p : Pictures().Items) p->TextPos = keptBefore[std::clamp(p->TextPos, 0, n)];
  for (TFormControlObj* c : Controls()) c->Position = keptBefore[std::clamp(c->Position, 0, n)];
  auto& runs = FontRuns.Runs;
  for (auto& r : runs) r->StartAt = keptBefore[std::clamp(r->StartAt, 0, n)];
  // Of two runs that now start together, the later one stays.
  for (size_t i = 1; i < runs.size();) {
    if (runs[i - 1]->StartAt == runs[i]->StartAt) {
      Delist(*runs[i - 1]);
      runs.erase(runs.begin() + static_cast<long>(i - 1));
    } else {
      ++i;
    }
  }
}

void TSection::FinishText(int endPos) {
  // A second pass would find SourcePositions empty, wipe the source map and add another break
  // letter.
  if (Finished) return;
  const auto size = [this] { return static_cast<int>(Text.size()); };
  std::vector<bool> drop;
  const auto mark = [&] { drop.assign(Text.size(), false); };

  // Leading spaces.
  mark();
  for (int i = 0; i < size() && Text[i] == u' '; ++i) drop[i] = true;
  RemoveChars(drop);

  // Soft hyphens go; the character before one may end a line with a hyphen.
  mark();
  // In "co", soft hyphen, "op", the first "o" gets the letter 's'. A letter 'n' stays, so NOBR
  // text does not break there, and a soft hyphen with nothing before it just vanishes.
  int lastKept = -1;
  for (int i = 0; i < size(); ++i) {
    if (Text[i] == SoftHyphen) {
      drop[i] = true;
      if (lastKept >= 0 && BreakTable[lastKept] != 'n') BreakTable[lastKept] = 's';
    } else {
      lastKept = i;
    }
  }
  RemoveChars(drop);

  // Runs of spaces become one; a no-break space letter wins.
  mark();
  lastKept = -1;
  for (int i = 0; i < size(); ++i) {
    if (Text[i] == u' ' && lastKept >= 0 && Text[lastKept] == u' ') {
      // A space with 'n' gives way to the one after it, so the space that remains has 'n' only if
      // all in the row had it: both 'n', 'y' and 'y', 'n' leave 'y'.
      if (BreakTable[lastKept] == 'n') {
        drop[lastKept] = true;
        lastKept = i;
      } else {
        drop[i] = true;
      }
    } else {
      lastKept = i;
    }
  }
  RemoveChars(drop);

  // A floating image takes no room in its line: no space after it.
  mark();
  for (int i = 1; i < size(); ++i)
    if (Text[i] == u' ' && Text[i - 1] == ImageChar) {
      // The lookup by index works because each RemoveChars has already moved the pictures'
      // TextPos.
      const TFloatingObj* obj = Pictures().FindAt(i - 1);
      if (obj && obj->Floats()) drop[i] = true;
    }
  RemoveChars(drop);

  // No space beside a forced break.
  mark();
  for (int i = 0; i < size(); ++i)
    if (Text[i] == BreakChar) {
      // Checking one neighbour on each side is enough, as doubled spaces are already merged.
      if (i > 0 && Text[i - 1] == u' ') drop[i - 1] = true;
      if (i + 1 < size() && Text[i + 1] == u' ') drop[i + 1] = true;
    }
  RemoveChars(drop);
  mark();
  int last = size() - 1;
  // A break that ends the text is dropped unless it is the only character; a lone break stays, and
  // gets no closing space either.
  if (size() > 1 && Text[last] == BreakChar) drop[last--] = true;
  if (last >= 1 && Text[last] == u' ') drop[last] = true;
  RemoveChars(drop);

  // The closing space: the cursor position after the last character.
  if (!Text.empty() && !(Text.size() == 1 && Text[0] == BreakChar) && Text.back() != u' ')
    AppendChar(u' ', endPos);
  CompleteFinish();
}

void TSection::CompleteFinish() {
  Length = static_cast<int>(Text.size());
  BreakTable.push_back('y');
  SourceMap.clear();
  // An entry is made where a position does not follow its predecessor by one: positions 10, 11,
  // 12, 20, 21 give {0, 10} and {3, 20}.
  for (int i = 0; i < Length && i < static_cast<int>(SourcePositions.size()); ++i)
    if (i == 0 || SourcePositions[i] != SourcePositions[i - 1] + 1) SourceMap.push_back({i, SourcePositions[i]});
  SourcePositions.clear();
  SourcePositions.shrink_to_fit();
  // Empty sections take no number, and a print copy keeps the number of its source.
  if (Length > 0 && Document) OrdinalNumber = ++Document->SectionTotal;
  Finished = true;
  MinWidthCache = MaxWidthCache = 0;
}

bool TSection::FinishForList(int endPos) {
  if (!Finished) FinishText(endPos);
  // Tested after finishing, because text of spaces alone only then has length 0. Pictures and
  // visible controls keep a section through their placeholders. On true the section has left the
  // document's lists and must not be used further.
  if (!Preformatted() && Length == 0 && !HoldsAnchor && ClearBreak == 0) {
    Unlink();
    return true;
  }
  return false;
}

void TSection::Unlink() {
  if (!Document) return;
  for (const auto& r : FontRuns.Runs) Delist(*r);
  if (Document->NameTable) Document->NameTable->RemoveObject(this);
}

bool TSection::CharAt(int index, char16_t& ch, TSectionBase*& owner) {
  // Indexes from outside count through the whole document; StartIndex turns them into indexes into
  // Text. On false, ch and owner are left untouched.
  const int i = index - StartIndex;
  if (i < 0 || i >= Length) return false;
  ch = Text[i];
  owner = this;
  return true;
}

int TSection::SourcePosOf(int index) {
  const int i = index - StartIndex;
  if (Length == 0 || i < 0 || i >= Length || SourceMap.empty()) return -1;
  // Finds the first entry beyond i; the one before it covers i. With {0, 10} and {3, 20},
  // character 4 gives 4 + 20 - 3 = 21.
  auto it = std::upper_bound(SourceMap.begin(), SourceMap.end(), i,
                             [](int v, const IndexObj& o) { return v < o.Index; });
  if (it == SourceMap.begin()) return -1;
  --it;
  return i + it->Pos - it->Index;
}

int TSection::IndexOfSourcePos(int sourcePos, bool previous) {
  if (Length == 0 || SourceMap.empty()) return -1;
  const int n = static_cast<int>(SourceMap.size());
  // With {0, 10}, {3, 20} and Length 5, position 11 gives character 1. Position 15 lies in the gap
  // and gives 2 with previous, else 3; position 30 gives 4 with previous, else -1. This relies on
  // positions that rise with the characters.
  for (int k = 0; k < n; ++k) {
    const int runStart = SourceMap[k].Index;
    const int runEnd = k + 1 < n ? SourceMap[k + 1].Index : Length;
    const int posStart = SourceMap[k].Pos;
    if (sourcePos < posStart) {
      if (k == 0) return -1;  // before the first character
      return StartIndex + (previous ? runStart - 1 : runStart);
    }
    if (sourcePos < posStart + runEnd - runStart) return StartIndex + runStart + sourcePos - posStart;
  }
  return previous ? StartIndex + Length - 1 : -1;
}

// Without matchCase only the section's own text is lowered, so the caller must pass text in lower
// case. A from before the section searches it from its start.
int TSection::FindText(int from, const WideString& text, bool matchCase) {
  if (Length == 0 || text.empty()) return -1;
  const int i = std::max(from - StartIndex, 0);
  if (i >= Length) return -1;
  const WideString source = matchCase ? Text : LowerWide(Text);
  const size_t at = source.find(text, i);
  return at == WideString::npos ? -1 : StartIndex + static_cast<int>(at);
}

int TSection::FindTextBack(int from, const WideString& text, bool matchCase) {
  const int len = static_cast<int>(text.size());
  if (Length == 0 || len == 0 || from < StartIndex) return -1;
  const WideString source = matchCase ? Text : LowerWide(Text);
  // The last character of a match lies at or before from.
  for (int end = std::min(from - StartIndex, Length - 1); end >= len - 1; --end)
    if (source[end] == text[len - 1] && source.compare(end - len + 1, len, text) == 0)
      return StartIndex + end - len + 1;
  return -1;
}

void TSection::CopyToBuffer() {
  if (!Document || !Document->SelTextCounter || Length == 0) return;
  // The closing space is not part of what the section shows.
  const int visible = Text.back() == u' ' ? Length - 1 : Length;
  // SelEnd is exclusive. With StartIndex 100, Length 6 including the closing space and a selection
  // from 103 to 120, characters 3 and 4 are added.
  const int from = std::max(Document->SelFirst - StartIndex, 0);
  const int to = std::min(Document->SelEnd - StartIndex, visible);
  if (to > from) Document->SelTextCounter->AddText(Text.data() + from, to - from);
  // A line end follows only when the selection goes on beyond this section, so the last section
  // copied adds none.
  if (StartIndex + Length < Document->SelEnd) Document->SelTextCounter->AddTextCR(nullptr, 0);
}
