#pragma once
// The element parser: turns the tokenizer's symbols into the document's
// tree of blocks and text sections, keeping the property stack of the open
// elements. The two entries (HTML and plain text), the document head
// (TITLE, BASE, META, LINK, STYLE, BGSOUND) and the choice of the
// document's character set are in DocumentHead.cpp; the body, text, lists
// and headings in ElementParser.cpp. Tables, SELECT options, MAP, SCRIPT
// and OBJECT are parsed by the parts that own those objects, through
// THtmlParser::Extensions().
//
// One parser reads one document into one root; the state is the parser's
// own, so parses of different documents do not meet. User-interface thread
// only.
#include <bitset>
#include <functional>
#include <memory>
#include <string>

#include "DocumentCharset.h"
#include "HtmlReader.h"
#include "StyleProperties.h"

class TSectionList;
class TCellBasic;
class TSection;
class TBlock;
class TBodyBlock;
class ThtmlForm;
class TListBoxFormControlObj;
class TTextAreaFormControlObj;

// Block elements (DIV, CENTER, FORM, lists and their items, ADDRESS,
// BLOCKQUOTE, headings, tables) nested deeper than this are not descended
// into: their start tags are passed over and their content goes on in the
// deepest block, so no document can run the parser off the stack.
inline constexpr int MaxBlockNesting = 512;

// A set of symbols (end sets of the constructs).
using TSymbolSet = std::bitset<256>;
TSymbolSet SymbolSet(std::initializer_list<THtmlSymbol> symbols);

// What the viewer hands to a parse. Every member may be empty.
struct TParseEvents {
  std::function<void(const std::string& src, int loop, bool terminate)> OnSoundRequest;
  std::function<void(const std::string& httpEquiv, const std::string& name, const std::string& content)> OnMeta;
  std::function<void(const std::string& rel, const std::string& rev, const std::string& href)> OnLink;
  THtmlReader::TIncludeHandler OnInclude;
  // The viewer's stream request for linked sheets: true with the data when
  // it supplied them.
  std::function<bool(const std::string& src, std::string& data)> OnStreamRequest;
  // The viewer's own expansion of a source name (relative to the document),
  // and an application's expansion event that precedes a stream request.
  std::function<std::string(const std::string& name)> ExpandSourceName;
  std::function<std::string(const std::string& name)> OnExpandName;
  // The parse runs for a viewer (META charsets and linked sheets apply);
  // false for other senders.
  bool FromViewer = true;
};

// The viewer's reading of a META refresh content ("5; url=next.htm"):
// false when it does not start with a number; a delay of 0 becomes 1.
bool ReadMetaRefresh(const std::string& content, int& delay, std::string& url);

class THtmlParser {
public:
  explicit THtmlParser(TSectionList& root);
  ~THtmlParser();
  THtmlParser(const THtmlParser&) = delete;
  THtmlParser& operator=(const THtmlParser&) = delete;

  // --- Entries (DocumentHead.cpp) ---------------------------------------------
  // Parses an HTML document into the root. A failure while parsing ends the
  // parse quietly; what was built stays.
  void ParseHTML(std::string source, const TParseEvents& events = {});
  // Shows text as preformatted lines; nothing in it is markup.
  void ParsePlainText(std::string source);
  // What the last parse left: TITLE text, BASE HREF and TARGET.
  std::string DocTitle, DocBase, DocBaseTarget;
  // The A elements with HREF the prescan counted (it stops above 400).
  int LinkCount = 0;

  // The charset a META content type or FONT CHARSET names; EUC-JP converts
  // the rest of the document to Shift_JIS (once) and answers Shift_JIS.
  bool FindCharset(const std::string& content, int& charset);

  // --- Parser state, for the parts that parse tables, maps and objects -------
  THtmlReader Reader;
  TSectionList* Root;
  TPropStack PropStack;
  std::unique_ptr<TSection> Section;  // the current text section, or none
  TCellBasic* CurrentCell = nullptr;
  TBodyBlock* BodyBlock = nullptr;
  TUrlTarget CurrentUrlTarget;
  bool InHref = false;
  bool NoBreak = false;  // inside NOBR (and table cells with NOWRAP)
  int BaseFontSize = 3;
  int ListLevel = 0;
  int TableLevel = 0;
  int BlockDepth = 0;  // block elements open in the parse, up to MaxBlockNesting
  // One level deeper for a block element while it is read; Entered is
  // false (and no level taken) at MaxBlockNesting.
  class TBlockLevel {
  public:
    explicit TBlockLevel(THtmlParser& parser) : Parser(parser), Entered(parser.BlockDepth < MaxBlockNesting) {
      if (Entered) ++Parser.BlockDepth;
    }
    ~TBlockLevel() {
      if (Entered) --Parser.BlockDepth;
    }
    TBlockLevel(const TBlockLevel&) = delete;
    TBlockLevel& operator=(const TBlockLevel&) = delete;

  private:
    THtmlParser& Parser;

  public:
    const bool Entered;
  };
  ThtmlForm* CurrentForm = nullptr;
  TFontSizeTables FontSizes;
  bool CharsetFixed = false;   // a UTF-8 signature fixed the code page
  bool TextConverted = false;  // the text was converted to Shift_JIS
  TParseEvents Events;
  // Watches the elements (property dumps): called when an element's
  // properties are opened (opened true) and when they are closed, with
  // their final values; elements open at the end close then.
  std::function<void(const TProperties& props, bool opened)> OnElement;

  // Aliases of the reader's current symbol.
  THtmlSymbol Sym() const { return Reader.Sym; }
  TAttributeList& Attributes() { return Reader.Attributes; }
  // The reader's next symbol, read in the code page of the open element.
  void NextSymbol();

  // --- Property stack -----------------------------------------------------------
  TProperties& TopProps() { return PropStack.Top(); }
  // Opens an element: inherits from the entry below, then the cascade.
  TProperties& PushProps(const std::string& tag, const std::string& cls, const std::string& id,
                         const std::string& pseudo, const std::string& title, TProperties* styleProps);
  // The same with class, id, title and STYLE of the current attribute list
  // or of the given one.
  TProperties& PushProps(const std::string& tag, const std::string& pseudo = {});
  TProperties& PushProps(const std::string& tag, TAttributeList& attributes);
  void PopProps();
  // Closes the nearest open element of that tag; the elements opened inside
  // it stay open and derive again from its parent.
  void PopPropsTo(const std::string& tag);
  // Records the start of an inline element's box when it has a border.
  void InlineBoxStart(TProperties& props);
  // Stack index of the nearest open element with that tag, -1 when none.
  int OpenIndexOf(const std::string& tag) const;

  // --- Sections -----------------------------------------------------------------
  // Adds the current section to CurrentCell; no current section after.
  void FinishSection();
  // A new current section (the old one must be finished); link is the
  // current link target or none, attributes the current attribute list.
  void NewSection(bool firstInBlock, bool withAttributes, bool withLink = true);
  void NewPreSection(bool firstInBlock);
  void EnsureSection();
  void FontChange();
  // A block for the top properties added to CurrentCell, whose cell
  // becomes CurrentCell; answers the block (owned by the cell).
  TBlock* StartBlock(TAttributeList* attributes);
  TBlock* AddBlock(std::unique_ptr<TBlock> block);
  // Adds a page break to CurrentCell.
  void AddPage();
  // "br" properties pushed, asked for a page break before or after, popped.
  bool BreakAsksForPage(bool withClass);

  // --- Body ---------------------------------------------------------------------
  void ParseBody(const TSymbolSet& termSet);
  void ParseCommonSymbol();
  void ParseParagraph(const TSymbolSet& termSet);
  void ParseBreak(const TSymbolSet& termSet);
  void ParseHeading();
  void ParseRule();
  void ParsePre();
  // False at MaxBlockNesting, with the list's start tag still current
  // (the callers pass over it).
  bool ParseList(THtmlSymbol listSym, const TSymbolSet& termSet);
  void ParseListItem(THtmlSymbol listSym, THtmlSymbol itemSym, int number, const TSymbolSet& termSet, bool plain,
                     char typeChar);
  void ParseBlockElement(THtmlSymbol sym, const TSymbolSet& termSet);
  void ApplyFontElement(THtmlSymbol sym, bool inPre);
  void StartLink();
  void EndLink();
  // ALIGN of the element's tag as text-align of the top properties.
  void AlignAttribute(TAttributeList& attributes);
  // INPUT, SELECT and TEXTAREA: the control in the current section with
  // the element's style; a SELECT's options and a TEXTAREA's text.
  void ParseFormControl();
  void ParseSelectOptions(TListBoxFormControlObj* control);
  void ParseTextArea(TTextAreaFormControlObj* control);
  // At OBJECT, when the root has an ObjectTag host: the element's
  // attributes and PARAMs go to the host, and a panel it wants takes the
  // element's place and content (true); otherwise the content is parsed as
  // normal content, and without a host false. saved: the reader's place
  // before the current symbol, for preformatted text to read on from.
  bool ParseObject(THtmlReader::TPosition& saved);
  // The next NextSymbol keeps the current symbol (after a SELECT whose
  // options ended at another element).
  bool PendingSymbol = false;

  // --- Hooks of the parts that parse the rest -----------------------------------
  struct TExtensions {
    // At TABLE; returns with the symbol after the table current.
    std::function<void(THtmlParser&)> ParseTable;
    // At MAP and SCRIPT: each reads its element and what it needs.
    std::function<void(THtmlParser&)> ParseMap;
    std::function<void(THtmlParser&)> ParseScript;
  };
  static TExtensions& Extensions();

  // The common set and the inline set of symbols.
  static const TSymbolSet& CommonSet();
  static const TSymbolSet& InlineSet();

private:
  void ParseInit();
  void BeginDocument(std::string text);
  void TearDown();
  void Prescan();
  void ParseBodyTag();
  void ParseTitle();
  void ParseBase();
  void ParseMeta();
  void ParseLink();
  void ParseStyle();
  void ParseSound();
  // Reads a SCRIPT element's content past its end tag and hands its text
  // to the root's ScriptEvent when the host has one (scripts never run).
  void ParseScript();
  void InlineStart(const std::string& tag, const std::string& pseudo = {});
  // The inline elements and objects of both normal and preformatted text;
  // false when the symbol is none of them. Does not read on.
  bool HandleInline();
  void ParseInlineObject();
  void ParseContainer(const std::string& tag, const TSymbolSet& termSet, const TSymbolSet& ends, bool isDiv);
  // The current section holds more than blanks.
  bool SectionHoldsText() const;
};
