// The element parser's body: the property stack, the block loop, text,
// breaks, paragraphs, headings, rules, preformatted text, lists, block
// elements, FONT and links.
#include "ElementParser.h"

#include <algorithm>

#include "Blocks.h"
#include "ImageObj.h"
#include "PanelObj.h"
#include "BodyBlocks.h"
#include "CssParser.h"
#include "CssText.h"
#include "CssValues.h"
#include "FormControls.h"
#include "ViewerHelpers.h"
#include "PreSections.h"
#include "ScreenInfo.h"
#include "SectionList.h"
#include "StyleFonts.h"
#include "StyleList.h"
#include "TextSection.h"
#include "TextUtils.h"

namespace {

constexpr char16_t NoBreakSpace = 0xA0;
// FONT and BASEFONT sizes are clamped to this range before they index the FontSizes tables. Zero
// stays free to mean that no SIZE was given.
constexpr int MinFontElementSize = 1, MaxFontElementSize = 7;
constexpr int MaxBodyMargin = 200;
// The box of an inline element is resolved as if in a 200 x 200 area.
constexpr int InlineBoxBase = 200;

// Fills one flat array, four sides at a time from the top: margins in 0 to 3, border widths in 4
// to 7, paddings in 8 to 11. Negative values become 0, so a margin of -5 takes no room here.
TInlineBox InlineBoxOf(TProperties& props) {
  TBoxProps raw;
  props.GetBoxProps(raw);
  TBoxValues v;
  v.fill(0);
  int autoCount = 0;
  GetBoxValues(raw, InlineBoxBase, InlineBoxBase, props.EmSize, props.ExSize, v, autoCount);
  bool topDefault = false, bottomDefault = false;
  // Runs after GetBoxValues because it writes the top and bottom margins in v over again. The two
  // default flags are needed for the call and are not used further.
  GetVMargins(raw, InlineBoxBase, props.EmSize, props.ExSize, v[piMarginTop], topDefault, v[piMarginBottom],
              bottomDefault);
  TInlineBox box;
  for (int side = 0; side < 4; ++side) {
    box.Values[side] = std::max(0, v[piMarginTop + side]);
    box.Values[4 + side] = std::max(0, v[piBorderTopWidth + side]);
    box.Values[8 + side] = std::max(0, v[piPaddingTop + side]);
    box.BorderColors[side] = v[piBorderTopColor + side];
    box.BorderStyles[side] = v[piBorderTopStyle + side];
  }
  return box;
}

// The value and its default flag change together, so that a margin set here is not taken for the
// other kind.
void SetBottomMargin(TBlock& block, int value, bool isDefault) {
  block.BoxValues[piMarginBottom] = value;
  block.BottomMarginIsDefault = isDefault;
}

// After the block's content: a default bottom margin that the content's
// last block gave up becomes the block's own.
void TakeDroppedBottomMargin(TBlock& block) {
  if (block.ContentCell->DropLastBottomMargin()) SetBottomMargin(block, ParagraphSpacePixels, true);
}

}  // namespace

TSymbolSet SymbolSet(std::initializer_list<THtmlSymbol> symbols) {
  TSymbolSet set;
  for (THtmlSymbol s : symbols) set.set(s);
  return set;
}

namespace {

using namespace sym;

// What a heading passes on to ParseCommonSymbol. H is left out, so a second heading tag ends the
// open heading instead of nesting in it, and so do PRE, TABLE and the lists. P, DIV and unknown
// tags are handled by ParseHeading itself.
const TSymbolSet& HeadingSet() {
  static const TSymbolSet set = SymbolSet(
      {B, BEnd, I, IEnd, BR, Em, EmEnd, Strong, StrongEnd, U, UEnd, HR, Cite, Var, CiteEnd, VarEnd, TT, Code,
       Kbd, Samp, TTEnd, CodeEnd, KbdEnd, SampEnd, Img, A, AEnd, TextSym, Input, TextArea, TextAreaEnd, Select,
       Font, FontEnd, BaseFont, Sub, SubEnd, Sup, SupEnd, Big, BigEnd, Small, SmallEnd, Script, ScriptEnd, S, SEnd,
       Strike, StrikeEnd, Panel, NoBr, NoBrEnd, Wbr, Span, SpanEnd, Label, LabelEnd, Object, ObjectEnd});
  return set;
}

// What a list item passes on to ParseCommonSymbol. HR and PRE are missing, so they end the item,
// and the loop of ParseList then reads them through CommonSet. TABLE is missing too, but
// ParseListItem has its own branch for it.
const TSymbolSet& ListItemSet() {
  static const TSymbolSet set = SymbolSet(
      {B, BEnd, I, IEnd, BR, H, Em, EmEnd, Strong, StrongEnd, U, UEnd, Cite, Var, CiteEnd, VarEnd, TT, Code, Kbd,
       Samp, TTEnd, CodeEnd, KbdEnd, SampEnd, Img, A, AEnd, TextSym, Input, TextArea, TextAreaEnd, Select, Font,
       FontEnd, BaseFont, Sub, SubEnd, Sup, SupEnd, Big, BigEnd, Small, SmallEnd, Map, Page, Script, ScriptEnd, S,
       SEnd, Strike, StrikeEnd, Panel, NoBr, NoBrEnd, Wbr, Span, SpanEnd, Label, LabelEnd, Object, ObjectEnd});
  return set;
}

// Inline elements whose start and end tags push and close properties.
const TSymbolSet& InlineStartSet() {
  static const TSymbolSet set = SymbolSet(
      {B, I, Em, Strong, U, Cite, Var, S, Strike, TT, Code, Kbd, Samp, Span, Label, Sub, Sup, Big, Small});
  return set;
}
const TSymbolSet& InlineEndSet() {
  static const TSymbolSet set =
      SymbolSet({BEnd, IEnd, EmEnd, StrongEnd, UEnd, CiteEnd, VarEnd, SEnd, StrikeEnd, TTEnd, CodeEnd, KbdEnd,
                 SampEnd, SpanEnd, LabelEnd, SubEnd, SupEnd, BigEnd, SmallEnd});
  return set;
}

// ParseListItem also uses this set to tell a real list from a loose item: LooseItem is not in it,
// DL is.
const TSymbolSet& ListSet() {
  static const TSymbolSet set = SymbolSet({OL, UL, Dir, Menu, DL});
  return set;
}

bool IsHeading(THtmlSymbol s, int level) { return s == H && level >= 1 && level <= 6; }

}  // namespace

// The symbols that ParseBody and ParseList give to ParseCommonSymbol. A symbol added here needs a
// branch there or in HandleInline, or it is just skipped. Block elements and lists stay out, since
// they need the caller's terminators.
const TSymbolSet& THtmlParser::CommonSet() {
  // PRE's end tag closes what a PRE WRAP opened.
  static const TSymbolSet set = SymbolSet(
      {B, BEnd, I, IEnd, BR, H, HEnd, Em, EmEnd, Strong, StrongEnd, U, UEnd, HR, Cite, Var, CiteEnd, VarEnd, TT,
       Code, Kbd, Samp, TTEnd, CodeEnd, KbdEnd, SampEnd, Pre, PreEnd, Img, A, AEnd, TextSym, Table, Input,
       TextArea, TextAreaEnd, Select, Font, FontEnd, BaseFont, Sub, SubEnd, Sup, SupEnd, Big, BigEnd, Small,
       SmallEnd, Map, Page, Script, S, SEnd, Strike, StrikeEnd, Panel, NoBr, NoBrEnd, Wbr, Span, SpanEnd, Label,
       LabelEnd, Object, ObjectEnd});
  return set;
}

// What may stand in a paragraph. A symbol outside this set, such as H, HR, PRE or TABLE, ends the
// paragraph without an end tag. UnknownTag is in the set so that a tag the reader does not know
// leaves the paragraph open.
const TSymbolSet& THtmlParser::InlineSet() {
  static const TSymbolSet set = SymbolSet(
      {B, BEnd, I, IEnd, BR, Em, EmEnd, Strong, StrongEnd, U, UEnd, Cite, Var, CiteEnd, VarEnd, TT, Code, Kbd,
       Samp, TTEnd, CodeEnd, KbdEnd, SampEnd, Img, A, AEnd, UnknownTag, TextSym, Input, TextArea, TextAreaEnd,
       Select, Font, FontEnd, BaseFont, Sub, SubEnd, Sup, SupEnd, Big, BigEnd, Small, SmallEnd, Map, Page, Script,
       ScriptEnd, S, SEnd, Strike, StrikeEnd, Panel, NoBr, NoBrEnd, Wbr, Span, SpanEnd, Label, LabelEnd, Object,
       ObjectEnd});
  return set;
}

// The hooks are shared by all parsers. The static is made on the first call, so a hook can be
// installed from another source file without depending on the order of static initialisation.
THtmlParser::TExtensions& THtmlParser::Extensions() {
  static TExtensions extensions;
  return extensions;
}

// Moves to the next symbol, except once after a SELECT that ended without its end tag. With a TD
// after the last option, ParseFormControl sets PendingSymbol while Sym is TD; the next call clears
// the flag and leaves TD for the caller to handle.
void THtmlParser::NextSymbol() {
  if (PendingSymbol) {
    // A SELECT's options ended at a symbol that is the caller's to read.
    PendingSymbol = false;
    return;
  }
  // The character set may have changed with the top of the property stack, through META, FONT or a
  // closed element, so the reader gets it anew before it decodes more text.
  Reader.CodePage = TopProps().CodePage;
  Reader.NextSymbol();
}

// --- Property stack -------------------------------------------------------------------

TProperties& THtmlParser::PushProps(const std::string& tag, const std::string& cls, const std::string& id,
                                    const std::string& pseudo, const std::string& title,
                                    TProperties* styleProps) {
  auto props = std::make_unique<TProperties>();
  // Inherit must read the stack's top before Add, because Add makes the new entry the top. Combine
  // comes after Add and gets the stack with the new element already in it, and OnElement then
  // hears of the element with its styles combined.
  props->Inherit(tag, PropStack.Top());
  TProperties& added = PropStack.Add(std::move(props));
  if (Root->DocumentStyles) Root->DocumentStyles->Combine(added, PropStack, tag, cls, id, pseudo, title, styleProps);
  if (OnElement) OnElement(added, true);
  return added;
}

// Takes the class, ID, title and inline style from the reader's current tag, so call it before
// NextSymbol puts another tag's attributes there.
TProperties& THtmlParser::PushProps(const std::string& tag, const std::string& pseudo) {
  TAttributeList& a = Attributes();
  return PushProps(tag, a.GetClass(), a.GetID(), pseudo, a.GetTitle(), a.GetStyle());
}

// For callers that have copied the attributes of their tag: once the reader has moved on,
// Attributes() belongs to a later symbol.
TProperties& THtmlParser::PushProps(const std::string& tag, TAttributeList& a) {
  return PushProps(tag, a.GetClass(), a.GetID(), "", a.GetTitle(), a.GetStyle());
}

// Closes the top entry whatever its tag. Entry 0 holds the document's own properties from
// ParseInit and is never popped here, so Top() keeps something to inherit from.
void THtmlParser::PopProps() {
  if (PropStack.Last() < 1) return;
  if (OnElement) OnElement(PropStack.Top(), false);
  PropStack.Delete(PropStack.Last());
}

void THtmlParser::PopPropsTo(const std::string& tag) {
  const int index = OpenIndexOf(tag);
  if (index < 1) return;  // not open: a stray end tag
  TProperties& closed = PropStack[index];
  if (closed.HasBorderStyle() && Root->InlineBoxes)
    Root->InlineBoxes->AddInlineEdge(Reader.CharPos, closed.ID, TInlineBox(), false);
  if (OnElement) OnElement(closed, false);
  PropStack.Delete(index);
  // The elements opened inside the closed one stay open and derive their
  // unassigned values from its parent now (also when the closed one was
  // the first element: without BODY, B I /B leaves the text bold else).
  if (Root->DocumentStyles)
    for (int i = index; i <= PropStack.Last(); ++i)
      PropStack[i].Update(PropStack[i - 1], *Root->DocumentStyles, PropStack, i);
}

// Searches from the top, so with nested elements of one tag the innermost is found. Entry 0 is not
// an element and is not looked at; -1 means not open.
int THtmlParser::OpenIndexOf(const std::string& tag) const {
  for (int i = PropStack.Last(); i >= 1; --i)
    if (PropStack[i].PropTag == tag) return i;
  return -1;
}

// Opens the inline box at the current character. PopPropsTo closes it under the same properties
// ID, so the element must be on the stack when this is called.
void THtmlParser::InlineBoxStart(TProperties& props) {
  if (props.HasBorderStyle() && Root->InlineBoxes)
    Root->InlineBoxes->AddInlineEdge(Reader.CharPos, props.ID, InlineBoxOf(props), true);
}

// --- Sections ----------------------------------------------------------------------------

void THtmlParser::FinishSection() {
  // Hands the open section to CurrentCell, and does nothing when none is open. Call it before
  // CurrentCell changes, or the text lands in the wrong cell.
  if (!Section) return;
  CurrentCell->Add(std::move(Section), Reader.TagPos);
  Section.reset();
}

void THtmlParser::NewSection(bool firstInBlock, bool withAttributes, bool withLink) {
  FinishSection();
  Section = std::make_unique<TSection>(Root, firstInBlock, CurrentCell, withLink ? &CurrentUrlTarget : nullptr,
                                       TopProps(), withAttributes ? &Attributes() : nullptr);
}

void THtmlParser::NewPreSection(bool firstInBlock) {
  FinishSection();
  Section = std::make_unique<TPreFormated>(Root, firstInBlock, CurrentCell, &CurrentUrlTarget, TopProps(), nullptr);
}

// Callers that go on to use Section directly, such as those inserting images, panels and form
// controls, rely on this to have one.
void THtmlParser::EnsureSection() {
  if (!Section) NewSection(true, false);
}

// With no section open nothing need be done: the next one is built from TopProps and so starts in
// the right font.
void THtmlParser::FontChange() {
  if (Section) Section->StartFontRun(TopProps());
}

// The cell owns the block; the returned pointer is for use while the block stays there.
// CurrentCell moves into the new block, so a caller that closes the block must save the old cell
// first and put it back afterwards.
TBlock* THtmlParser::AddBlock(std::unique_ptr<TBlock> block) {
  TBlock* raw = block.get();
  CurrentCell->Add(std::move(block), Reader.TagPos);
  CurrentCell = raw->ContentCell.get();
  return raw;
}

TBlock* THtmlParser::StartBlock(TAttributeList* attributes) {
  return AddBlock(std::make_unique<TBlock>(Root, attributes, CurrentCell, TopProps()));
}

// Leaves no section open. Callers that want text to follow without a new block open the next
// section themselves.
void THtmlParser::AddPage() {
  FinishSection();
  CurrentCell->Add(std::make_unique<TPage>(Root), Reader.TagPos);
}

// Pushes a BR entry just long enough for the style sheets and the tag's own style to say whether a
// page break is wanted, then takes it off again. It reads the tag's attributes, so it has to run
// before NextSymbol. A break before and a break after count the same.
bool THtmlParser::BreakAsksForPage(bool withClass) {
  TAttributeList& a = Attributes();
  PushProps("br", withClass ? a.GetClass() : "", "", "", "", a.GetStyle());
  bool before = false, after = false, inside = false;
  TopProps().GetPageBreaks(before, after, inside);
  PopPropsTo("br");
  return before || after;
}

// Only the plain blank counts as nothing; a no-break space is text.
bool THtmlParser::SectionHoldsText() const {
  if (!Section) return false;
  for (char16_t c : Section->Text)
    if (c != u' ') return true;
  return false;
}

// --- The block loop ------------------------------------------------------------------------

void THtmlParser::ParseBody(const TSymbolSet& termSet) {
  // Reads until a symbol of termSet or the end of the document and leaves that symbol current for
  // the caller. Each branch has to move past its symbol, or the loop would stand still.
  while (Sym() != sym::Eof) {
    const THtmlSymbol s = Sym();
    // The test comes before the switch so that a terminator wins over the symbol's usual meaning.
    // A FORM tag inside a form, for example, ends the inner body and is not opened as a nested
    // form.
    if (termSet[s]) return;
    switch (s) {
      case sym::Title: ParseTitle(); break;
      case sym::Base: ParseBase(); break;
      case sym::Meta: ParseMeta(); break;
      case sym::Link: ParseLink(); break;
      case sym::Style: ParseStyle(); break;
      case sym::BgSound: ParseSound(); break;
      case sym::Body: ParseBodyTag(); break;
      case sym::P: ParseParagraph(termSet); break;
      case sym::OL: case sym::UL: case sym::Dir: case sym::Menu: case sym::DL:
        ParseList(s, termSet);
        // ParseList stops on its own end tag, which is skipped here, or on one of the caller's
        // terminators, which must stay. When the list was refused for its depth, the list tag
        // itself is still current and this steps over it.
        if (!termSet[Sym()]) NextSymbol();
        break;
      // An LI outside a list gets number 1 and the LooseItem kind, which makes a P end the item.
      case sym::LI: ParseListItem(sym::LooseItem, sym::LI, 1, termSet, false, '1'); break;
      case sym::DD: case sym::DT: ParseListItem(sym::DL, s, 1, termSet, false, '1'); break;
      case sym::Address: case sym::Blockquote: case sym::Center: case sym::Form: case sym::Div:
        ParseBlockElement(s, termSet);
        break;
      case sym::FormEnd:
        // Reached when the form's content ended earlier on some outer terminator: the form stayed
        // current until this tag, and later controls belong to no form.
        CurrentForm = nullptr;
        NextSymbol();
        break;
      default:
        if (CommonSet()[s])
          ParseCommonSymbol();
        else
          NextSymbol();
    }
  }
}

void THtmlParser::ParseBodyTag() {
  // BODY counts only while nothing has been put in the document and no BODY is open. In "Hi", then
  // BODY, the section already holds text, so the tag and its attributes are skipped. Replacing the
  // body block later on would throw away its content.
  const bool bodyEmpty = BodyBlock && BodyBlock->ContentCell->Count() == 0 && !SectionHoldsText();
  if (!bodyEmpty || TableLevel > 0 || OpenIndexOf("body") > 0) {
    NextSymbol();
    return;
  }
  // Without this, NewSection below would finish the old section into the new body block.
  Section.reset();  // the set-up's first section: blanks at most
  TProperties& body = PushProps("body");
  int marginWidth = Root->Defaults.MarginWidth;
  int marginHeight = Root->Defaults.MarginHeight;
  const TAttributeList& a = Attributes();
  for (int i = 0; i < a.Count(); ++i) {
    const TAttribute& at = a[i];
    TColor color = clNone;
    switch (at.Symbol) {
      case sym::Text:
        if (ColorFromString(at.Value, false, color))
          body.SetAttribute(piColor, static_cast<int32_t>(color | PaletteRelativeFlag()));
        break;
      case sym::BgColor:
        if (ColorFromString(at.Value, false, color))
          body.SetAttribute(piBackgroundColor, static_cast<int32_t>(color | PaletteRelativeFlag()));
        break;
      case sym::Background: body.SetAttribute(piBackgroundImage, "url(" + at.Value + ")"); break;
      // Link colours go to the document's style sheet and not to the body's properties, because
      // each link takes its colour from the rules for A with a pseudo class. OLINK also switches
      // hover links on.
      case sym::Link: case sym::VLink: case sym::OLink:
        if (ColorFromString(at.Value, false, color) && Root->DocumentStyles) {
          const char* pseudo = at.Symbol == sym::Link ? "link" : at.Symbol == sym::VLink ? "visited" : "hover";
          Root->DocumentStyles->ModifyLinkColor(pseudo, color);
          if (at.Symbol == sym::OLink) Root->HoverLinksOn = true;
        }
        break;
      // One number serves both sides: 500 becomes 200 and -5 becomes 0. If MARGINWIDTH and
      // LEFTMARGIN are both given, the later one in the list holds.
      case sym::MarginWidth: case sym::LeftMargin: marginWidth = std::clamp(at.Number, 0, MaxBodyMargin); break;
      case sym::MarginHeight: case sym::TopMargin: marginHeight = std::clamp(at.Number, 0, MaxBodyMargin); break;
      case sym::BgProperties:
        if (css::LowerCase(at.Value) == "fixed") body.SetAttribute(piBackgroundAttachment, std::string("fixed"));
        break;
      default: break;
    }
  }
  // Set even without margin attributes; the values are then the viewer's defaults.
  body.SetAttribute(piMarginLeft, marginWidth);
  body.SetAttribute(piMarginRight, marginWidth);
  body.SetAttribute(piMarginTop, marginHeight);
  body.SetAttribute(piMarginBottom, marginHeight);
  body.ClearFont();
  // The body block of the set-up gives way to one with the body's properties.
  TCellBasic* owner = Root;
  // Erasing destroys the block along with the cell CurrentCell points to, so CurrentCell and
  // BodyBlock are both replaced below before they are used again. The loop must end at once
  // because the iterator is no longer valid.
  for (auto it = Root->Sections.begin(); it != Root->Sections.end(); ++it)
    if (it->get() == BodyBlock) {
      Root->Sections.erase(it);
      break;
    }
  CurrentCell = owner;
  auto block = std::make_unique<TBodyBlock>(Root, &Attributes(), Root, body);
  BodyBlock = block.get();
  AddBlock(std::move(block));
  NewSection(true, false, false);
  NextSymbol();
}

void THtmlParser::InlineStart(const std::string& tag, const std::string& pseudo) {
  TProperties& props = PushProps(tag, pseudo);
  props.SetFontBG();
  InlineBoxStart(props);
}

// Handles the current inline symbol and tells whether it was one, but does not read the next.
// ParseCommonSymbol calls NextSymbol afterwards, while ParsePre reads on character by character,
// so a NextSymbol in here would swallow blanks and line ends of preformatted text.
bool THtmlParser::HandleInline() {
  const THtmlSymbol s = Sym();
  if (InlineStartSet()[s]) {
    // These four open a section at once. The other inline elements can wait for text, as a new
    // section starts with the properties on top of the stack.
    if (s == sym::Sub || s == sym::Sup || s == sym::Big || s == sym::Small) EnsureSection();
    InlineStart(StartSymbolName(s));
    FontChange();
    return true;
  }
  if (InlineEndSet()[s]) {
    PopPropsTo(EndSymbolName(s));
    FontChange();
    return true;
  }
  switch (s) {
    case sym::Img: case sym::Panel: ParseInlineObject(); return true;
    case sym::A: StartLink(); return true;
    case sym::AEnd: EndLink(); return true;
    case sym::Input: case sym::Select: case sym::TextArea: ParseFormControl(); return true;
    case sym::Font: case sym::BaseFont:
      ApplyFontElement(s, false);
      FontChange();
      return true;
    case sym::FontEnd:
      PopPropsTo("font");
      FontChange();
      return true;
    case sym::Page: AddPage(); return true;
    // A single flag, not a count: one NOBR end tag ends the state however many were opened.
    case sym::NoBr: case sym::NoBrEnd: NoBreak = s == sym::NoBr; return true;
    case sym::Wbr:
      if (Section) Section->AllowBreakHere();
      return true;
    default: return false;
  }
}

// Deals with one symbol and leaves the next one current. The loops in ParseBody, ParseParagraph,
// ParseHeading, ParseList and ParseListItem depend on that to get ahead.
void THtmlParser::ParseCommonSymbol() {
  const THtmlSymbol s = Sym();
  switch (s) {
    case sym::BR: ParseBreak(TSymbolSet()); return;
    case sym::H:
      if (IsHeading(s, Reader.HeadingLevel))
        ParseHeading();
      else
        NextSymbol();
      return;
    case sym::HR: ParseRule(); return;
    case sym::Pre:
      if (Attributes().Find(sym::Wrap)) {
        // Wrapped PRE is normal text in PRE's font.
        FinishSection();
        PushProps("pre");
        NextSymbol();
      } else {
        ParsePre();
      }
      return;
    case sym::PreEnd:
      PopPropsTo("pre");
      NextSymbol();
      return;
    case sym::TextSym:
      if (Section) {
        Section->AppendToken(Reader.TextToken, NoBreak);
      } else if (!(Reader.TextToken.Length() == 1 && Reader.TextToken.CharAt(0) == u' ')) {
        // A lone blank between blocks is dropped.
        NewSection(true, false);
        Section->AppendToken(Reader.TextToken, NoBreak);
      }
      NextSymbol();
      return;
    case sym::Table:
      if (Extensions().ParseTable) {
        // The text before the table must be in the cell first, or it would come after the table.
        FinishSection();
        Extensions().ParseTable(*this);
      } else {
        NextSymbol();
      }
      return;
    case sym::Map:
      if (Extensions().ParseMap)
        Extensions().ParseMap(*this);
      else
        NextSymbol();
      return;
    case sym::Script:
      if (Extensions().ParseScript)
        Extensions().ParseScript(*this);
      else
        ParseScript();
      return;
    case sym::Object: {
      // Needed for the call alone; symbol reading goes on from the reader's current place.
      // ParsePre is the caller that goes back to the saved position.
      THtmlReader::TPosition saved{};
      ParseObject(saved);
      return;
    }
    default:
      HandleInline();
      NextSymbol();
  }
}

void THtmlParser::ParseInlineObject() {
  const THtmlSymbol s = Sym();
  // The properties are pushed for the object's sake and closed in the same call, since these tags
  // have no content. ApplyStyle therefore has to come before PopPropsTo.
  EnsureSection();
  const std::string tag = StartSymbolName(s);
  InlineStart(tag);
  // The object takes the element's style.
  TFloatingObj* obj = nullptr;
  if (s == sym::Img)
    obj = Section->InsertImage(Attributes(), CurrentCell, Reader.TagPos);
  else
    obj = Section->InsertPanel(Attributes(), Reader.TagPos);
  if (obj) obj->ApplyStyle(TopProps());
  PopPropsTo(tag);
}

bool THtmlParser::ParseObject(THtmlReader::TPosition& saved) {
  // On return, saved is the reader's position just before the symbol that is now current, unless
  // there is no host for objects. That is why it is stored again ahead of each NextSymbol below.
  saved = Reader.SavePosition();
  if (!Root->ObjectTag) {
    // Without a host for objects their content shows.
    NextSymbol();
    return false;
  }
  // The attributes, the tag position and the panel are all taken before the PARAM loop, since
  // reading the first PARAM replaces the reader's attributes.
  const std::vector<std::string> attributeLines = Attributes().AsNameValueList();
  const int tagPos = Reader.TagPos;
  EnsureSection();
  TProperties& props = PushProps("object");
  auto panel = std::make_unique<TPanelObj>(Root, 0, Attributes(), true);
  panel->ApplyStyle(props);
  std::vector<std::string> params;
  do {
    saved = Reader.SavePosition();
    Reader.SkipBlanks();
    NextSymbol();
    if (Sym() != sym::Param) break;
    if (const TAttribute* name = Attributes().Find(sym::Name)) {
      const TAttribute* value = Attributes().Find(sym::Value);
      // A PARAM named a with the value 1 is passed as "a=1", one without a value as its name
      // alone. A PARAM without a name is left out.
      params.push_back(value ? name->Value + "=" + value->Value : name->Value);
    }
  } while (true);
  bool wantPanel = false;
  // wantPanel starts as false, so a host that does not answer leaves the document's own content to
  // show.
  Root->ObjectTag(*panel->Panel, attributeLines, params, wantPanel);
  if (!wantPanel) {
    // The content after the PARAMs is the document's.
    panel->Withdraw();
    PopPropsTo("object");
    return true;
  }
  InlineBoxStart(props);
  Section->AddPanel(std::move(panel), tagPos);
  PopPropsTo("object");
  // The host's window stands for the content.
  while (Sym() != sym::ObjectEnd && Sym() != sym::Eof) {
    saved = Reader.SavePosition();
    NextSymbol();
  }
  return true;
}

void THtmlParser::ParseFormControl() {
  const THtmlSymbol s = Sym();
  EnsureSection();
  const std::string tag = StartSymbolName(s).empty() ? std::string("input") : StartSymbolName(s);
  TProperties& props = PushProps(tag);
  TFormControlObj* control =
      Section->InsertControl(s, props, Reader.TagPos, CurrentCell, Attributes(), CurrentForm);
  if (s == sym::Select) {
    ParseSelectOptions(dynamic_cast<TListBoxFormControlObj*>(control));
    PopPropsTo(tag);
    // The symbol that ended the options is the caller's next.
    PendingSymbol = Sym() != sym::SelectEnd;
    return;
  }
  if (s == sym::TextArea) ParseTextArea(dynamic_cast<TTextAreaFormControlObj*>(control));
  PopPropsTo(tag);
}

// Collects the options and stops, without reading further, on the SELECT end tag or on a symbol
// that cannot belong to a SELECT. NoBreak is switched off while the options are read and gets its
// old value back at the end.
void THtmlParser::ParseSelectOptions(TListBoxFormControlObj* control) {
  const bool savedNoBreak = NoBreak;
  NoBreak = false;
  NextSymbol();
  bool open = false, selected = false;
  std::vector<std::string> attributes;
  WideString text;
  // An option is complete when the next OPTION, its end tag or the end of the SELECT comes. For a
  // selected "One" followed by "Two", the second OPTION tag adds One as selected, and the call
  // after the loop adds Two. Clearing open keeps an option from being added twice, and text
  // outside an option is ignored.
  auto giveOption = [&] {
    if (open && control) control->AddOption(TrimWide(text), selected, attributes);
    open = false;
  };
  static const TSymbolSet ends =
      SymbolSet({sym::P, sym::Eof, sym::TableEnd, sym::TD, sym::TDEnd, sym::TR, sym::TREnd, sym::TH, sym::THEnd,
                 sym::Caption, sym::CaptionEnd, sym::Input, sym::SelectEnd, sym::Col, sym::ColGroup});
  while (!ends[Sym()]) {
    if (Sym() == sym::TextSym) {
      if (open) text += Reader.TextToken.WideText();
    } else if (Sym() == sym::Option || Sym() == sym::OptionEnd) {
      giveOption();
      if (Sym() == sym::Option) {
        open = true;
        text.clear();
        selected = Attributes().Find(sym::Selected) != nullptr;
        attributes = Attributes().AsNameValueList();
      }
    }
    NextSymbol();
  }
  giveOption();
  if (control) control->ResetValue();
  NoBreak = savedNoBreak;
}

// Gathers raw bytes and converts them a line at a time, so a character of several bytes is not cut
// where two tokens meet. The lines "a" and "b" are added as "a" with CR LF and "b" without, as the
// last has no line end. A null control still has its text read past.
void THtmlParser::ParseTextArea(TTextAreaFormControlObj* control) {
  std::string line;
  const int codePage = Reader.CodePage;
  do {
    Reader.ReadTextAreaToken();
    if (Reader.Sym == sym::LineEnd) {
      if (control) control->AddLine(MultiToWide(codePage, line) + u"\r\n");
      line.clear();
    } else if (Reader.Sym != sym::TextAreaEnd && Reader.Sym != sym::Eof) {
      line += Reader.RawText;
    }
  } while (Reader.Sym != sym::Eof && Reader.Sym != sym::TextAreaEnd);
  // The rest of the end tag.
  while (Reader.Ch != 0 && Reader.Ch != '>') Reader.ReadChar();
  if (Reader.Ch == '>') Reader.ReadCharNoComment();
  if (control) {
    if (!line.empty()) control->AddLine(MultiToWide(codePage, line));
    control->ResetValue();
  }
}

void THtmlParser::ParseScript() {
  // Comment marks inside a script are part of its text. The flag goes back before the closing
  // NextSymbol, so that comments after the script are skipped again.
  Reader.NoComments = true;
  if (!Root->ScriptEvent) {
    // With nobody to take the script, its text is read and dropped so that it does not show in the
    // document.
    do Reader.ReadScriptToken();
    while (Reader.Sym != sym::Eof && Reader.Sym != sym::ScriptEnd);
  } else {
    const TAttribute* languageAttr = Attributes().Find(sym::Language);
    const TAttribute* nameAttr = Attributes().Find(sym::Name);
    const std::string language = languageAttr ? languageAttr->Value : std::string();
    const std::string name = nameAttr ? nameAttr->Value : std::string();
    // The tag reader stopped at the tag's ">".
    if (Reader.Ch == '>') Reader.ReadChar();
    std::string script;
    for (;;) {
      Reader.ReadScriptToken();
      if (Reader.Sym == sym::Eof || Reader.Sym == sym::ScriptEnd) break;
      if (Reader.Sym == sym::LineEnd)
        script += "\r\n";
      else
        script += Reader.RawText;
    }
    Root->ScriptEvent(name, language, script);
  }
  Reader.NoComments = false;
  NextSymbol();
}

// --- Links -----------------------------------------------------------------------------------

void THtmlParser::StartLink() {
  std::string pseudo;
  TAttributeList& a = Attributes();
  const TAttribute* href = a.Find(sym::Href);
  // An A without HREF is just an anchor: it gets properties but no pseudo class, and the current
  // link target is left as it is.
  if (href) {
    // Links do not nest; a new HREF closes the link still open before the target is overwritten.
    if (InHref) EndLink();
    InHref = true;
    const TAttribute* target = a.Find(sym::Target);
    CurrentUrlTarget.Assign(href->Value, target ? target->Value : std::string(), Reader.CharPos, &a);
    if (const TAttribute* tab = a.Find(sym::TabIndex)) CurrentUrlTarget.TabIndex = tab->Number;
    pseudo = "link";
  }
  InlineStart("a", pseudo);  // "link" gives the link its four fonts
  if (Section)
    FontChange();
  else
    NewSection(true, false);
  if (const TAttribute* name = a.Find(sym::Name)) {
    // Anchors are stored in upper case without a leading "#", so "#top" is entered as "TOP". A
    // name that is empty, or nothing but "#", is not entered.
    std::string n = UpperCase(name->Value);
    if (!n.empty() && n[0] == '#') n.erase(0, 1);
    if (!n.empty()) {
      Root->NameTable->AddPositionObject(n, Reader.CharPos);
      Section->HoldsAnchor = true;
    }
  }
  if (href) Section->SetLink(sym::A, TopProps(), CurrentUrlTarget);
}

// SetLast needs the target's data and so comes before Clear. The section is told last, when the
// link's entry is off the stack and TopProps is again that of the surrounding text.
void THtmlParser::EndLink() {
  if (InHref) {
    CurrentUrlTarget.SetLast(Root->LinkRuns, Reader.CharPos);
    CurrentUrlTarget.Clear();
    InHref = false;
  }
  PopPropsTo("a");
  if (Section) Section->SetLink(sym::AEnd, TopProps(), CurrentUrlTarget);
}

// --- Breaks, paragraphs, headings, rules ---------------------------------------------------

void THtmlParser::ParseBreak(const TSymbolSet& termSet) {
  if (termSet[sym::BR]) return;
  // BR with CLEAR puts no break character into the text. It starts a section that is given the
  // tag's attributes, while the plain BR below ends the line with a character first.
  if (Attributes().Find(sym::Clear)) {
    FinishSection();
    NewSection(false, true);
    if (BreakAsksForPage(true)) {
      AddPage();
      NewSection(false, true);
    }
  } else {
    if (!Section) NewSection(false, true);
    Section->AppendChar(BreakChar, Reader.TagPos);
    FinishSection();
    // The page goes in between the finished line and the new section. NextSymbol waits until the
    // end, because both this test and the new section read the attributes of the BR.
    if (BreakAsksForPage(true)) AddPage();
    NewSection(false, true);
  }
  NextSymbol();
}

// Writes to the top of the stack, so it belongs between PushProps and the making of the block,
// which takes its properties from there. "middle" is taken as "center", and other unknown values
// change nothing.
void THtmlParser::AlignAttribute(TAttributeList& attributes) {
  const TAttribute* align = attributes.Find(sym::Align);
  if (!align) return;
  std::string v = css::LowerCase(align->Value);
  if (v == "middle") v = "center";
  if (v == "left" || v == "center" || v == "right" || v == "justify") TopProps().SetAttribute(piTextAlign, v);
}

void THtmlParser::ParseParagraph(const TSymbolSet& termSet) {
  if (termSet[sym::P]) return;
  FinishSection();
  Reader.SkipBlanks();
  // The paragraph's own attributes: the block gets these, not those of the
  // tag that follows the paragraph's start.
  TAttributeList own = Attributes();
  NextSymbol();
  // A run of P and /P tags makes one paragraph, with the attributes of the last P. P, then P
  // ALIGN=center, then text gives a single centred paragraph and no empty one before it.
  while (Sym() == sym::P || Sym() == sym::PEnd) {
    if (Sym() == sym::P) own = Attributes();
    NextSymbol();
  }
  PushProps("p", own);
  AlignAttribute(own);
  TCellBasic* owner = CurrentCell;
  TBlock* block = StartBlock(&own);
  while (!termSet[Sym()] && InlineSet()[Sym()]) {
    if (Sym() == sym::UnknownTag)
      NextSymbol();
    else
      ParseCommonSymbol();
  }
  // A paragraph that a table cuts short has no space below it, so the table follows directly.
  if (Sym() == sym::Table) SetBottomMargin(*block, 0, false);
  FinishSection();
  PopPropsTo("p");
  CurrentCell = owner;
  if (Sym() == sym::PEnd) NextSymbol();
}

void THtmlParser::ParseHeading() {
  const TBlockLevel level(*this);
  // Refused for its depth, the heading loses its tag but not its text, which goes on in the
  // surrounding block.
  if (!level.Entered) {
    NextSymbol();
    return;
  }
  FinishSection();
  // Both the level and the attributes belong to the current tag and must be taken before
  // NextSymbol.
  const std::string tag = "h" + std::to_string(Reader.HeadingLevel);
  TAttributeList own = Attributes();
  PushProps(tag, own);
  AlignAttribute(own);
  Reader.SkipBlanks();
  NextSymbol();
  // CENTER straight after the heading tag becomes the heading's alignment. It is looked for before
  // StartBlock, as the block is built from the properties on the stack.
  if (Sym() == sym::Center) {
    TopProps().SetAttribute(piTextAlign, std::string("center"));
    NextSymbol();
  }
  TCellBasic* owner = CurrentCell;
  StartBlock(&own);
  NewSection(true, false);
  for (;;) {
    const THtmlSymbol s = Sym();
    if (s == sym::P)
      ParseParagraph(TSymbolSet());
    else if (HeadingSet()[s])
      ParseCommonSymbol();
    else if (s == sym::UnknownTag)
      NextSymbol();
    else if (s == sym::Div)
      ParseBlockElement(sym::Div, SymbolSet({sym::HEnd}));
    else
      break;
  }
  FinishSection();
  PopPropsTo(tag);
  CurrentCell = owner;
  if (Sym() == sym::HEnd) NextSymbol();
}

// A rule has no content, so CurrentCell is not moved into its block. The block goes to the current
// cell and the line to the block's own cell; block->Rule merely points at the line, which that
// cell owns. Both objects are built before the HR properties are popped.
void THtmlParser::ParseRule() {
  FinishSection();
  PushProps("hr");
  auto line = std::make_unique<THorzLine>(Root, TopProps(), &Attributes());
  auto block = std::make_unique<THRBlock>(Root, &Attributes(), CurrentCell, TopProps());
  block->RuleAlign = line->LineAlign;
  block->Rule = line.get();
  TBlock* raw = block.get();
  CurrentCell->Add(std::move(block), Reader.TagPos);
  raw->ContentCell->Add(std::move(line), Reader.TagPos);
  PopPropsTo("hr");
  Section.reset();
  NextSymbol();
}

// --- Block elements and lists ------------------------------------------------------------

void THtmlParser::ParseBlockElement(THtmlSymbol s, const TSymbolSet& termSet) {
  if (s == sym::Address || s == sym::Blockquote) {
    // Read as a list, which takes the level.
    FinishSection();
    TSymbolSet terms = termSet;
    terms.set(sym::AddressEnd);
    terms.set(sym::BlockquoteEnd);
    // Three outcomes: a refused list leaves its start tag to be skipped, either of the two end
    // tags is skipped, and any other symbol is an outer terminator and stays. ADDRESS and
    // BLOCKQUOTE can thus be closed by each other's end tag.
    if (!ParseList(s, terms) || Sym() == sym::AddressEnd || Sym() == sym::BlockquoteEnd) NextSymbol();
    return;
  }
  const TBlockLevel level(*this);
  if (!level.Entered) {
    NextSymbol();
    return;
  }
  switch (s) {
    // CENTER makes no block: its content goes to the current cell and takes the alignment from the
    // pushed properties.
    case sym::Center: {
      FinishSection();
      PushProps("center", "", "", "", "", nullptr);
      NextSymbol();
      TSymbolSet terms = termSet;
      terms.set(sym::CenterEnd);
      ParseBody(terms);
      FinishSection();
      PopPropsTo("center");
      if (Sym() == sym::CenterEnd) NextSymbol();
      break;
    }
    // A FORM tag inside a form ends the first and opens the next beside it, not within it.
    // CurrentForm is cleared on the end tag alone. If an outer terminator ends the content first,
    // controls that follow still belong to the form.
    case sym::Form:
      do ParseContainer("form", termSet, SymbolSet({sym::Form, sym::FormEnd}), false);
      while (Sym() == sym::Form);
      if (Sym() == sym::FormEnd) {
        CurrentForm = nullptr;
        NextSymbol();
      }
      break;
    case sym::Div:
      ParseContainer("div", termSet, SymbolSet({sym::DivEnd}), true);
      // Text after the DIV starts in a section of its own in the outer cell.
      NewSection(true, false);
      if (Sym() == sym::DivEnd) NextSymbol();
      break;
    default: NextSymbol();
  }
}

// FORM and DIV: a block whose content is parsed as body until its end.
void THtmlParser::ParseContainer(const std::string& tag, const TSymbolSet& termSet, const TSymbolSet& ends,
                                 bool isDiv) {
  FinishSection();
  TAttributeList own = Attributes();
  PushProps(tag, own);
  if (isDiv) AlignAttribute(own);
  TCellBasic* owner = CurrentCell;
  TBlock* block = StartBlock(&own);
  if (isDiv) NewSection(true, false);
  if (tag == "form") CurrentForm = new ThtmlForm(Root, &own);  // the document owns it
  NextSymbol();
  ParseBody(termSet | ends);
  // The last section must be in the block's cell before TakeDroppedBottomMargin looks at that
  // cell's last block, and CurrentCell must still be the inner one.
  FinishSection();
  PopPropsTo(tag);
  TakeDroppedBottomMargin(*block);
  CurrentCell = owner;
}

// Returns false only when the nesting is refused, with the list tag still current. Otherwise it
// returns true and leaves the symbol that ended the list for the caller to skip or keep.
bool THtmlParser::ParseList(THtmlSymbol listSym, const TSymbolSet& termSet) {
  const TBlockLevel level(*this);
  if (!level.Entered) return false;
  int number = 1;
  char typeChar = '1';
  bool plain = false;
  TAttributeList& a = Attributes();
  if (listSym == sym::OL) {
    // A negative START is ignored and counting begins at 1; 0 is accepted.
    if (const TAttribute* start = a.Find(sym::Start); start && start->Number >= 0) number = start->Number;
    if (const TAttribute* type = a.Find(sym::Type); type && !type->Value.empty()) typeChar = type->Value[0];
  } else if (listSym == sym::UL) {
    const TAttribute* type = a.Find(sym::Type);
    const std::string t = type ? css::LowerCase(type->Value) : std::string();
    plain = a.Find(sym::Plain) || t == "none" || t == "plain";
  }
  FinishSection();
  const std::string tag = StartSymbolName(listSym);
  TAttributeList own = a;
  PushProps(tag, own);
  TCellBasic* owner = CurrentCell;
  TBlock* block = StartBlock(&own);
  NextSymbol();
  const THtmlSymbol endSym = EndSymbolOf(listSym);
  // A list that closes at once keeps its empty block. The end tag stays current, as it does after
  // the loop.
  switch (Sym()) {
    case sym::OLEnd: case sym::ULEnd: case sym::DirEnd: case sym::MenuEnd: case sym::DLEnd:
    case sym::BlockquoteEnd:
      PopPropsTo(EndSymbolName(Sym()));
      CurrentCell = owner;
      return true;
    default: break;
  }
  // DL, ADDRESS and BLOCKQUOTE do not raise ListLevel, so items of a UL inside a BLOCKQUOTE get
  // the same level as without it.
  const bool counted = listSym == sym::OL || listSym == sym::UL || listSym == sym::Dir || listSym == sym::Menu;
  if (counted) ++ListLevel;
  // For CENTER, FORM and DIV that stand directly in the list: one left unclosed ends at the next
  // item or list end tag and does not take in the rest of the list.
  TSymbolSet blockTerms = termSet;
  for (THtmlSymbol t : {sym::OLEnd, sym::LI, sym::ULEnd, sym::DirEnd, sym::MenuEnd, sym::DLEnd, sym::DD, sym::DT,
                        sym::Eof})
    blockTerms.set(t);
  while (Sym() != endSym && Sym() != sym::Eof && !termSet[Sym()]) {
    const THtmlSymbol s = Sym();
    if (s == sym::P) {
      ParseParagraph(termSet);
    } else if (CommonSet()[s]) {
      ParseCommonSymbol();
    } else if (ListSet()[s]) {
      ParseList(s, termSet);
      if (!termSet[Sym()]) NextSymbol();
    } else if (s == sym::LI || s == sym::DD || s == sym::DT) {
      // VALUE sets the count from here on: after an LI with VALUE=5 the next item is 6. A VALUE of
      // 0 is ignored.
      if (s == sym::LI)
        if (const TAttribute* value = Attributes().Find(sym::Value); value && value->Number != 0)
          number = value->Number;
      ParseListItem(listSym, s, number, termSet, plain, typeChar);
      ++number;
    } else if (s == sym::Address || s == sym::Blockquote) {
      ParseBlockElement(s, termSet);
    } else if (s == sym::Center || s == sym::Form || s == sym::Div) {
      ParseBlockElement(s, blockTerms);
    } else {
      NextSymbol();
    }
  }
  if (counted) --ListLevel;
  FinishSection();
  TakeDroppedBottomMargin(*block);
  PopPropsTo(tag);
  CurrentCell = owner;
  return true;
}

// Makes the item's block and reads its content until a symbol that cannot belong to it, such as
// the next LI or the list's end tag, which stays current for the caller.
void THtmlParser::ParseListItem(THtmlSymbol listSym, THtmlSymbol itemSym, int number, const TSymbolSet& termSet,
                                bool plain, char typeChar) {
  const TBlockLevel level(*this);
  if (!level.Entered) {
    NextSymbol();
    return;
  }
  FinishSection();
  const std::string tag = StartSymbolName(itemSym);
  TAttributeList own = Attributes();
  PushProps(tag, own);
  TCellBasic* owner = CurrentCell;
  TBlock* item = AddBlock(std::make_unique<TBlockLI>(Root, &own, ListLevel, number, typeChar, plain, listSym,
                                                     CurrentCell, TopProps()));
  NewSection(true, false);
  // Kept to find out at the end whether the item's first section is still the open one and empty.
  // It is compared with Section before it is used, so a section already handed over is not touched
  // through it.
  TSection* first = Section.get();
  Reader.SkipBlanks();
  NextSymbol();
  const bool inList = ListSet()[listSym];
  for (;;) {
    const THtmlSymbol s = Sym();
    if (s == sym::P) {
      // In a list a P is a paragraph of the item; for a loose LI it is the start of what follows.
      if (!inList) break;
      ParseParagraph(TSymbolSet());
    } else if (s == sym::PEnd) {
      NextSymbol();
    } else if (ListItemSet()[s]) {
      ParseCommonSymbol();
    } else if (ListSet()[s]) {
      ParseList(s, termSet);
      // Takes away the space below the inner list, so that the items of the outer list stay close
      // together.
      item->ContentCell->DropLastBottomMargin();
      NextSymbol();
    } else if (s == sym::Address || s == sym::Blockquote || s == sym::Center || s == sym::Form ||
               s == sym::Div) {
      ParseBlockElement(s, termSet);
    } else if (s == sym::UnknownTag) {
      NextSymbol();
    } else if (s == sym::Table) {
      ParseCommonSymbol();
    } else {
      break;
    }
  }
  // An empty item still shows its bullet or number.
  if (Section && Section.get() == first && first->Text.empty()) Section->AppendChar(NoBreakSpace, Reader.TagPos);
  FinishSection();
  item->ContentCell->DropLastBottomMargin();
  PopPropsTo(tag);
  CurrentCell = owner;
}

// --- FONT ----------------------------------------------------------------------------------

void THtmlParser::ApplyFontElement(THtmlSymbol s, bool inPre) {
  int size = 0;
  bool haveColor = false;
  TColor color = clNone;
  std::string face;
  int charset = -1;
  const TAttributeList& a = Attributes();
  for (int i = 0; i < a.Count(); ++i) {
    const TAttribute& at = a[i];
    switch (at.Symbol) {
      case sym::Size: {
        int n = at.Number;
        // A signed size counts from the base: "+2" with a base of 3 gives 5, and "+6" gives 9,
        // clamped to 7. A lone sign is not taken as relative. BASEFONT then makes the result the
        // base for later relative sizes.
        if (at.Value.size() > 1 && (at.Value[0] == '+' || at.Value[0] == '-')) n += BaseFontSize;
        size = std::clamp(n, MinFontElementSize, MaxFontElementSize);
        if (s == sym::BaseFont) BaseFontSize = size;
        break;
      }
      case sym::Color: haveColor = ColorFromString(at.Value, false, color); break;
      case sym::Face:
        if (s == sym::Font && !at.Value.empty()) face = at.Value;
        break;
      case sym::Charset: {
        int cs = 0;
        // A document that opened with a UTF-8 signature keeps its character set. Otherwise charset
        // stays -1 unless the name is known, and -1 leaves the properties alone.
        if (!CharsetFixed && FindCharset(at.Value, cs)) charset = cs;
        break;
      }
      default: break;
    }
  }
  TProperties& props = PushProps("font");
  props.SetFontBG();
  InlineBoxStart(props);
  if (haveColor) props.SetAttribute(piColor, static_cast<int32_t>(color | PaletteRelativeFlag()));
  if (size > 0) props.SetAttribute(piFontSize, inPre ? FontSizes.Pre[size] : FontSizes.Normal[size]);
  if (!face.empty()) {
    // Starts as the whole attribute value, which stands if ReadFontName leaves it unchanged.
    std::string name = face;
    ReadFontName(face, name);
    props.SetAttribute(piFontFamily, name);
  }
  if (charset >= 0) props.AssignCharset(static_cast<uint8_t>(charset));
  props.ClearFont();  // the font made by the cascade is out of date
}

// --- Preformatted text ------------------------------------------------------------------------

void THtmlParser::ParsePre() {
  // PRE is read by the reader's characters and not by symbols alone, because blanks and line ends
  // count. Each line becomes a section of its own.
  FinishSection();
  TAttributeList own = Attributes();
  PushProps("pre", own);
  // The stack index of the PRE entry. Entries from here up are popped when PRE ends, and a FONT
  // end tag inside closes nothing at or below it.
  const int preLevel = PropStack.Last();
  TCellBasic* owner = CurrentCell;
  StartBlock(&own);
  NewPreSection(true);
  TokenObj pending;
  TBlock* para = nullptr;
  TCellBasic* paraOwner = nullptr;
  // Text is held in pending until something changes the font, the section or the block. Flushing
  // first gives it the style in force when it was read; a flush after the change would give it the
  // new one.
  auto appendPending = [&] {
    if (pending.Length() == 0) return;
    if (!Section) NewPreSection(false);
    Section->AppendToken(pending, true);
    pending.ClearToken();
  };
  // Call it only while para is set, because it returns to paraOwner. The text goes out first,
  // while CurrentCell is still the paragraph's.
  auto endParagraph = [&] {
    appendPending();
    FinishSection();
    PopPropsTo("p");
    CurrentCell = paraOwner;
    para = nullptr;
  };
  // The tag before has already begun a new line; the line end right after it would add an empty
  // one.
  auto skipLineEnd = [&] {
    if (Reader.Ch == '\r') Reader.ReadCharNoComment();
  };
  bool done = false;
  while (!done) {
    switch (Reader.Ch) {
      case 0:
        // Makes Eof the current symbol, so that the callers' loops stop as well.
        done = true;
        NextSymbol();  // the end of the document
        break;
      case '\r':
        appendPending();
        FinishSection();
        NewPreSection(false);
        Reader.ReadCharNoComment();
        break;
      case '<': {
        NextSymbol();
        const THtmlSymbol s = Sym();
        switch (s) {
          case sym::P:
            if (para) {
              endParagraph();
            } else {
              appendPending();
              FinishSection();
            }
            PushProps("p");
            paraOwner = CurrentCell;
            para = StartBlock(&Attributes());
            NewPreSection(true);
            skipLineEnd();
            break;
          case sym::PEnd:
            if (para) endParagraph();
            NewPreSection(false);
            break;
          case sym::TT: case sym::Code: case sym::Kbd: case sym::Samp: case sym::TTEnd: case sym::CodeEnd:
          case sym::KbdEnd: case sym::SampEnd:
            break;  // PRE keeps its own font
          case sym::BR:
            appendPending();
            FinishSection();
            if (BreakAsksForPage(true)) AddPage();
            NewPreSection(false);
            skipLineEnd();
            break;
          // These end PRE even without its own end tag. Just PreEnd is skipped at the bottom; a
          // table or cell tag stays current for the caller.
          case sym::PreEnd: case sym::Table: case sym::TDEnd: case sym::THEnd: done = true; break;
          case sym::TextSym:
            // A "<" that starts no tag.
            for (int i = 0; i < Reader.TextToken.Length(); ++i)
              pending.AddWide(Reader.TextToken.CharAt(i), Reader.TextToken.PositionAt(i));
            break;
          case sym::Font: case sym::BaseFont:
            appendPending();
            ApplyFontElement(s, true);
            FontChange();
            break;
          case sym::FontEnd:
            appendPending();
            if (OpenIndexOf("font") > preLevel) {
              PopPropsTo("font");
              FontChange();
            }
            break;
          case sym::Page:
            appendPending();
            AddPage();
            NewPreSection(false);
            break;
          case sym::Script:
            appendPending();
            if (Extensions().ParseScript)
              Extensions().ParseScript(*this);
            else
              ParseScript();
            break;
          case sym::Map:
            if (Extensions().ParseMap) Extensions().ParseMap(*this);
            break;
          case sym::Object: {
            appendPending();
            if (!Section) NewPreSection(false);
            THtmlReader::TPosition saved{};
            ParseObject(saved);
            // Preformatted text reads on from where the object ended.
            Reader.RestorePosition(saved);
            skipLineEnd();
            break;
          }
          default:
            if (InlineSet()[s] && s != sym::UnknownTag) {
              appendPending();
              if (!Section) NewPreSection(false);
              HandleInline();
            }
            break;
        }
        break;
      }
      default:
        // ReadPreText does not go through NextSymbol, so the code page has to be set here too.
        Reader.CodePage = TopProps().CodePage;
        // If no text was read, one character is stepped over, as the loop would otherwise meet it
        // again and again.
        if (Reader.ReadPreText()) {
          for (int i = 0; i < Reader.TextToken.Length(); ++i)
            pending.AddWide(Reader.TextToken.CharAt(i), Reader.TextToken.PositionAt(i));
        } else if (Reader.Ch != '&') {
          Reader.ReadCharNoComment();  // a control character
        }
    }
  }
  // From the inside out: pending text into its section, the section into its cell, then an open
  // paragraph. After that the entries from PRE's level up are popped, which also closes inline
  // elements left open inside it.
  appendPending();
  FinishSection();
  if (para) endParagraph();
  Section.reset();
  while (PropStack.Last() >= preLevel) PopProps();
  CurrentCell = owner;
  if (Sym() == sym::PreEnd) NextSymbol();
}
