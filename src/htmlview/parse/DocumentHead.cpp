// The parse entries, their set-up and tear-down, the document's character
// set, and the head elements TITLE, BASE, META, LINK, STYLE and BGSOUND.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <sstream>

#include "Blocks.h"
#include "BodyBlocks.h"
#include "CssParser.h"
#include "CssText.h"
#include "ElementParser.h"
#include "PreSections.h"
#include "SectionList.h"
#include "StyleList.h"
#include "TableParser.h"
#include "TextSection.h"
#include "TextUtils.h"
#include "UrlHelpers.h"
#include "Streams.h"

namespace {

// More links than this and links get no keyboard focus of their own.
constexpr int MaxFocusLinks = 400;
// A plain-text line goes to its section in pieces of this many bytes.
constexpr int PlainTextPiece = 200;

std::string AttributeValue(const TAttributeList& list, THtmlSymbol symbol) {
  const TAttribute* a = list.Find(symbol);
  return a ? a->Value : std::string();
}

// Line breaks of a linked sheet as CR LF.
std::string NormaliseLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string FolderOf(const std::string& file) {
  const size_t slash = file.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// The style-sheet parser reads STYLE attributes.
void InstallInlineStyleParser() {
  static const bool installed = [] {
    TAttributeList::SetInlineStyleParser([](const std::string& text) {
      auto props = std::make_shared<TProperties>();
      ParseInlineStyle(text, *props);
      return props;
    });
    return true;
  }();
  (void)installed;
}

}  // namespace

THtmlParser::THtmlParser(TSectionList& root) : Root(&root) {}

THtmlParser::~THtmlParser() = default;

void THtmlParser::ParseInit() {
  InstallInlineStyleParser();
  // Named here, so every program that parses links the table parser in.
  InstallTableParser();
  CurrentCell = Root;
  PropStack.Clear();
  auto rootProps = std::make_unique<TProperties>();
  if (TProperties* def = Root->DocumentStyles ? Root->DocumentStyles->DefProp() : nullptr)
    rootProps->InitFromDefault(*def);
  PropStack.Add(std::move(rootProps));
  CharsetFixed = false;
  TextConverted = false;
  FontSizes = MakeFontSizeTables(Root->Defaults.FontSize);
  CurrentUrlTarget = TUrlTarget();
  InHref = false;
  BaseFontSize = 3;
  DocTitle.clear();
  DocBase.clear();
  DocBaseTarget.clear();
  CurrentForm = nullptr;
  ListLevel = 0;
  TableLevel = 0;
  BlockDepth = 0;
  LinkCount = 0;
  Section.reset();
  Reader.Prescan = false;
  Reader.NameTable = Root->NameTable.get();
  Reader.OnInclude = Events.OnInclude;
}

// Settles the character set, hands the text to the reader and opens the
// body block with its first section.
void THtmlParser::BeginDocument(std::string text) {
  ReplaceZeroBytes(text);
  int charPos = -1;
  if (StripUtf8Signature(text)) {
    TopProps().SetUTF8();
    charPos = 2;  // positions count from the start of the text as handed over
    CharsetFixed = true;
  } else if (IsIso2022Jp(text)) {
    text = Iso2022JpToShiftJis(text);
    TextConverted = true;
    TopProps().AssignCharset(CharsetShiftJis);
  }
  Reader.CodePage = TopProps().CodePage;
  Reader.Begin(std::move(text), charPos);
  auto body = std::make_unique<TBodyBlock>(Root, nullptr, Root, TopProps());
  BodyBlock = body.get();
  Root->Add(std::move(body), Reader.TagPos);
  CurrentCell = BodyBlock->ContentCell.get();
  NewSection(true, false, false);
}

void THtmlParser::TearDown() {
  if (Section) {
    CurrentCell->Add(std::move(Section), Reader.TagPos);
    Section.reset();
  }
  Reader.Attributes.Clear();
  while (PropStack.Last() > 0) PopProps();
  PropStack.Clear();
  CurrentUrlTarget = TUrlTarget();
  BodyBlock = nullptr;
}

void THtmlParser::ParseHTML(std::string source, const TParseEvents& events) {
  Events = TParseEvents();
  Events.FromViewer = events.FromViewer;
  Events.OnStreamRequest = events.OnStreamRequest;
  Events.ExpandSourceName = events.ExpandSourceName;
  Events.OnExpandName = events.OnExpandName;
  ParseInit();
  try {
    Reader.NoComments = false;
    BeginDocument(std::move(source));
    Prescan();
    // The sound, META, LINK and include events wait until the prescan is
    // over: the host hears of each element once. (The prescan skips
    // include directives as comments.)
    Events.OnSoundRequest = events.OnSoundRequest;
    Events.OnMeta = events.OnMeta;
    Events.OnLink = events.OnLink;
    Events.OnInclude = events.OnInclude;
    Reader.OnInclude = Events.OnInclude;
    // From the first character again, so a directive that opens the
    // document is read as one.
    Reader.Rewind();
    NextSymbol();
    ParseBody(TSymbolSet());
  } catch (const std::exception&) {
    // A malformed document ends the parse; what was built stays.
  }
  TearDown();
  Reader.Begin(std::string());
}

void THtmlParser::Prescan() {
  Reader.Prescan = true;
  try {
    Reader.NextSymbol();
    while (Reader.Sym != sym::Eof && LinkCount <= MaxFocusLinks) {
      if (Reader.Sym == sym::A && Reader.Attributes.Find(sym::Href)) ++LinkCount;
      Reader.NextSymbol();
    }
  } catch (const std::exception&) {
    // The real pass meets the same fault and ends there.
  }
  Root->ManyLinks = LinkCount > MaxFocusLinks;
  Reader.Prescan = false;
  // The caller reads the text again from its start.
}

void THtmlParser::ParsePlainText(std::string source) {
  Events = TParseEvents();
  ParseInit();
  Reader.NoComments = true;  // "<!--" in plain text is text
  struct TEnd {
    THtmlParser& P;
    ~TEnd() {
      P.TearDown();
      P.Reader.NoComments = false;
    }
  } end{*this};
  BeginDocument(std::move(source));
  FinishSection();
  PushProps("pre", "", "", "", "", nullptr);
  TCellBasic* owner = CurrentCell;
  StartBlock(nullptr);
  NewPreSection(false);
  TCharCollection line;
  TokenObj token;
  const int codePage = TopProps().CodePage;
  auto flush = [&] {
    token.ClearToken();
    token.AddCollection(line, codePage);
    line.ClearBytes();
    Section->AppendToken(token);
  };
  while (Reader.Ch != 0) {
    if (Reader.Ch == '\r') {
      flush();
      FinishSection();
      NewPreSection(false);
    } else {
      // Pieces end between characters: never inside a UTF-8 sequence.
      if (line.ByteCount() > PlainTextPiece && (static_cast<unsigned char>(Reader.Ch) & 0xC0) != 0x80) flush();
      line.AddByte(Reader.Ch, Reader.CharPos);
    }
    Reader.ReadChar();
  }
  flush();
  FinishSection();
  PopPropsTo("pre");
  CurrentCell = owner;
}

bool THtmlParser::FindCharset(const std::string& content, int& charset) {
  if (!CharsetOfName(content, charset)) return false;
  if (charset == CharsetEucJp) {
    if (!TextConverted) {
      Reader.ConvertText([](std::string& text) { EucJpToShiftJis(text); });
      TextConverted = true;
    }
    charset = CharsetShiftJis;
  }
  return true;
}

void THtmlParser::ParseTitle() {
  DocTitle.clear();
  NextSymbol();
  while (Sym() == sym::TextSym) {
    DocTitle += WideToUtf8(Reader.TextToken.WideText());
    NextSymbol();
  }
}

void THtmlParser::ParseBase() {
  if (const TAttribute* href = Attributes().Find(sym::Href)) DocBase = href->Value;
  if (const TAttribute* target = Attributes().Find(sym::Target)) DocBaseTarget = target->Value;
  NextSymbol();
}

void THtmlParser::ParseSound() {
  const TAttribute* src = Attributes().Find(sym::Src);
  if (Events.OnSoundRequest && src) {
    const TAttribute* loop = Attributes().Find(sym::Loop);
    Events.OnSoundRequest(src->Value, loop ? loop->Number : 1, false);
  }
  NextSymbol();
}

void THtmlParser::ParseMeta() {
  const std::string httpEq = AttributeValue(Attributes(), sym::HttpEquiv);
  const std::string name = AttributeValue(Attributes(), sym::Name);
  const std::string content = AttributeValue(Attributes(), sym::Content);
  if (!CharsetFixed && Events.FromViewer && css::LowerCase(httpEq) == "content-type") {
    int charset = 0;
    if (FindCharset(content, charset))
      TopProps().AssignCharset(static_cast<uint8_t>(charset));
    else if (css::LowerCase(content).find("utf-8") != std::string::npos)
      TopProps().SetUTF8();
  }
  if (Events.OnMeta) Events.OnMeta(httpEq, name, content);
  NextSymbol();
}

void THtmlParser::ParseLink() {
  std::string href = AttributeValue(Attributes(), sym::Href);
  const std::string rel = AttributeValue(Attributes(), sym::Rel);
  const std::string rev = AttributeValue(Attributes(), sym::Rev);
  if (css::LowerCase(rel) == "stylesheet" && !href.empty() && Events.FromViewer && Root->DocumentStyles) {
    try {
      std::string data, base;
      bool have = false;
      bool expanded = false;
      if (Events.OnStreamRequest) {
        std::string request = href;
        if (Events.OnExpandName) {
          request = Events.OnExpandName(href);
          base = BaseOfURL(request);
          expanded = true;
        }
        have = Events.OnStreamRequest(request, data);
        if (expanded) href = request;
      }
      if (!have && !expanded) {
        if (Events.ExpandSourceName) href = Events.ExpandSourceName(href);
        base = FolderOf(href);
        have = ReadWholeFile(href, data);
      }
      if (have && !data.empty()) {
        // The sheet is read with line feeds dropped and tabs as blanks.
        std::string sheet;
        for (char c : NormaliseLineBreaks(data))
          if (c != '\n') sheet += c == '\t' ? ' ' : c;
        ParseStyleSheetText(*Root->DocumentStyles, sheet, base);
      }
    } catch (const std::exception&) {
      // A sheet that cannot be read is left out.
    }
  }
  if (Events.OnLink) Events.OnLink(rel, rev, href);
  NextSymbol();
}

void THtmlParser::ParseStyle() {
  if (Root->DocumentStyles) {
    // The sheet reads on from the reader's own character; the reader's
    // Ch and UpCh are the last character the sheet read.
    char ch = Reader.Ch;
    ParseStyleSheet(*Root->DocumentStyles, ch, [this] { return Reader.ReadChar(); }, false, "");
  }
  NextSymbol();
}

bool ReadMetaRefresh(const std::string& content, int& delay, std::string& url) {
  const std::string number = Trim(content.substr(0, content.find(';')));
  if (number.empty()) return false;
  for (size_t i = 0; i < number.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(number[i])) && !(i == 0 && number[i] == '+')) return false;
  // A delay past 32 bits is no number (reading it would overflow).
  long long value = 0;
  for (char c : number) {
    if (c == '+') continue;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return false;
  }
  delay = static_cast<int>(value);
  if (delay == 0) delay = 1;
  const size_t at = css::LowerCase(content).find("url=");
  url = at == std::string::npos ? std::string() : content.substr(at + 4);
  return true;
}
