/*
 * Turns a document's bytes into symbols: tags with attributes, text runs, and raw pieces of SCRIPT
 * and TEXTAREA content. Characters pass through layers: ReadRawChar takes a byte from the
 * innermost include or the document, ReadChar unifies line breaks, and ReadCharNoComment drops
 * comments, declarations and server blocks. The readers share one look-ahead, Ch with its
 * upper-case twin UpCh: each starts on it and leaves the first character it did not take, with 0
 * meaning the end. Text bytes wait in Pending until FlushPending converts them into TextToken.
 * Begin must come first, as it loads Ch; NextSymbol then fills Sym, TextToken and Attributes.
 */
#include "HtmlReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "DocumentCharset.h"
#include "NameList.h"

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// No test for a line feed is needed: ReadChar hands out line breaks as '\r'.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Code points the references may name; beyond it a reference gives U+FFFD.
constexpr long MaxCodePoint = 0x10FFFF;
// Longest entity name read after "&".
constexpr size_t MaxEntityName = 11;
// Longest tag name kept (longer names are read and dropped).
constexpr size_t MaxTagName = 255;
// Progress is reported each time this many bytes have been read.
constexpr size_t ProgressStep = 4096;
// Longest run a TEXTAREA text symbol holds.
constexpr size_t MaxTextAreaRun = 100;

// A page that is not listed counts as single-byte. That includes the 0 passed for include
// parameters, so their references 127 to 159 stay plain bytes.
bool IsSingleByte(int codePage) {
  switch (codePage) {
    case CP_UTF8: case 932: case 936: case 949: case 950: case 1361: case 50220: case 51932: case 51949:
    case 54936:
      return false;
    default:
      return true;
  }
}

// A numeric reference 127 to 159 names the byte of that value in the
// document's code page. Multibyte pages have no such character; there the
// bytes are read as Windows-1252, as every browser does.
char16_t ByteReference(int codePage, int n) {
  // With code page 1252, "&#150;" becomes the byte 0x96 and so U+2013, the en dash. When the
  // conversion does not give exactly one character, n itself is used as the code.
  std::string byte(1, static_cast<char>(n));
  WideString w = MultiToWide(IsSingleByte(codePage) ? codePage : SystemCodePage, byte);
  return w.size() == 1 ? w[0] : static_cast<char16_t>(n);
}

// Writes UTF-16: codes above 0xFFFF become a surrogate pair. 0x1F600 less 0x10000 is 0xF600,
// giving 0xD83D and 0xDE00. Lone surrogates and codes out of range become U+FFFD.
void AppendCodePoint(WideString& w, long n) {
  if (n > MaxCodePoint || (n >= 0xD800 && n <= 0xDFFF)) {
    w.push_back(0xFFFD);
  } else if (n > 0xFFFF) {
    n -= 0x10000;
    w.push_back(static_cast<char16_t>(0xD800 + (n >> 10)));
    w.push_back(static_cast<char16_t>(0xDC00 + (n & 0x3FF)));
  } else {
    w.push_back(static_cast<char16_t>(n));
  }
}

}  // namespace

// Reads the number at the front of the text and ignores what follows: " 12px" gives 12, "2.5"
// gives 2, "3.5" gives 4. Without a digit the answer is 0; values outside the int range are held
// at its ends.
int AttributeNumber(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    // An "e" counts as an exponent only when digits follow; otherwise i stays before it, so "3em"
    // is read as 3.
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && IsDigit(text[j])) {
      while (j < n && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  double v = std::strtod(text.substr(start, i - start).c_str(), nullptr);
  v = std::nearbyint(v);  // the default rounding mode takes halves to even
  if (!(v >= INT_MIN)) return INT_MIN;
  if (v > INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

void THtmlReader::Begin(std::string text, int charPos) {
  DocText = std::move(text);
  StartCharPos = charPos;
  Rewind();
}

// Makes the same text readable from its start again, for instance after a prescan. Prescan,
// NoComments and CodePage are left as they are, so the caller sets them for the new pass.
void THtmlReader::Rewind() {
  const int charPos = StartCharPos;
  DocPos = 0;
  CharPos = charPos;
  Includes.clear();
  IncludedBytes = 0;
  LastBreak = 0;
  InComment = false;
  Pending.ClearBytes();
  TextToken.ClearToken();
  Attributes.Clear();
  RawText.clear();
  Sym = sym::Eof;
  HeadingLevel = 0;
  TagPos = -1;
  // Must come last, as it relies on the state reset above. It already skips a leading comment and
  // may call OnInclude, so handlers have to be set before Begin; an unclosed leading comment
  // throws from here.
  ReadCharNoComment();
}

// Used-up includes are dropped on the way, so reading goes on in the text around them. CharPos
// moves only with document bytes; characters from an include carry the position of the place that
// included them.
char THtmlReader::ReadRawChar() {
  while (!Includes.empty()) {
    TInclude& top = Includes.back();
    if (top.Pos < top.Text->size()) return (*top.Text)[top.Pos++];
    Includes.pop_back();
  }
  if (DocPos >= DocText.size()) return 0;
  char c = DocText[DocPos++];
  ++CharPos;
  // Document bytes alone count here, and a prescan stays silent. The product is taken in long long
  // so that large documents do not overflow it: 4096 of 8192 bytes reports half of ProgressBase.
  if (DocPos % ProgressStep == 0 && !Prescan && OnProgress)
    OnProgress(static_cast<int>(static_cast<long long>(ProgressBase) * static_cast<long long>(DocPos) /
                                static_cast<long long>(DocText.size())));
  return c;
}

// Looks through used-up includes without removing them, so it sees the byte ReadRawChar would give
// next. The byte is raw: line breaks and tabs are not yet unified.
char THtmlReader::PeekChar() const {
  for (auto i = Includes.rbegin(); i != Includes.rend(); ++i)
    if (i->Pos < i->Text->size()) return (*i->Text)[i->Pos];
  return DocPos < DocText.size() ? DocText[DocPos] : 0;
}

char THtmlReader::ReadChar() {
  char c = ReadRawChar();
  // CR LF and LF CR are one break; CR CR and LF LF are two.
  if ((c == '\n' && LastBreak == 1) || (c == '\r' && LastBreak == 2)) c = ReadRawChar();
  // LastBreak remembers which half of a pair came last, 1 for CR and 2 for LF. CR LF CR LF thus
  // gives two breaks: each LF is swallowed by the CR before it, and the second CR starts anew.
  if (c == '\n') {
    LastBreak = 2;
    c = '\r';
  } else if (c == '\r') {
    LastBreak = 1;
  } else {
    LastBreak = 0;
    if (c == '\t') c = ' ';
  }
  Ch = c;
  UpCh = Upper(c);
  if (c == 0 && InComment) throw EParseError("Open Comment at End of HTML File");
  return Ch;
}

// Loops because a comment may be followed directly by another. Each skip ends with Ch on the
// closing ">", and the next turn reads the character behind it.
void THtmlReader::ReadCharNoComment() {
  for (;;) {
    ReadChar();
    if (Ch != '<' || NoComments) return;
    char next = PeekChar();
    if (next == '!') {
      ReadChar();  // the "!"
      // From here to the end of the comment, running out of text makes ReadChar throw, which is
      // why the loops on this path need no test for 0.
      InComment = true;
      ReadChar();
      if (Ch == '-' && PeekChar() == '-') {
        ReadChar();
        ReadChar();
        if (OnInclude && Ch == '#' && OpenIncludes() < MaxIncludeDepth && IncludedBytes < MaxIncludedBytes)
          ExpandInclude();
        else
          SkipDashComment();
      } else {
        // A declaration such as a document type: skipped up to its ">".
        while (Ch != '>') ReadChar();
        InComment = false;
      }
    } else if (next == '%') {
      // A server block "<% ... %>".
      ReadChar();
      while (Ch != 0 && !(Ch == '%' && PeekChar() == '>')) ReadChar();
      // An unclosed server block just ends the text; InComment is not set for it, so nothing is
      // thrown.
      if (Ch == 0) return;
      ReadChar();  // the ">"
    } else {
      return;
    }
  }
}

void THtmlReader::SkipDashComment() {
  // "--", optional blanks and line breaks, an optional "!", then ">" end a
  // comment. ReadChar throws at the end of the text while InComment is set.
  for (;;) {
    while (Ch != '-') ReadChar();
    ReadChar();
    // A single dash is content. After two dashes without a closing ">", the loop tests the current
    // Ch again, so in "-- -->" the second pair still closes the comment.
    if (Ch != '-') continue;
    while (Ch == '-') ReadChar();
    while (Ch == ' ' || Ch == '\r') ReadChar();
    if (Ch == '!') ReadChar();
    if (Ch == '>') break;
  }
  // Cleared while Ch is still the ">", so a comment that ends exactly at the end of the text does
  // not throw on the next read.
  InComment = false;
}

void THtmlReader::SkipBlanks() {
  while (IsBlank(Ch)) ReadCharNoComment();
}

// Reads one parameter of an include command, with the name in upper case; false when no letter
// follows, normally at the closing dashes. A name without "=" answers true with an empty value.
bool THtmlReader::ReadIncludeAttribute(std::string& name, std::string& value) {
  while (IsBlank(Ch)) ReadChar();
  if (!IsLetter(Ch)) return false;
  name.clear();
  value.clear();
  while (IsLetter(Ch) || IsDigit(Ch) || Ch == '_') {
    name += UpCh;
    ReadChar();
  }
  while (IsBlank(Ch)) ReadChar();
  if (Ch != '=') return true;
  ReadChar();
  while (IsBlank(Ch)) ReadChar();
  if (Ch == '"' || Ch == '\'') {
    const char quote = Ch;
    ReadChar();
    while (Ch != quote && Ch != 0) {
      if (Ch == '&') {
        ReadAttrCharRef(0, value);
        continue;
      }
      value += Ch == '\r' ? ' ' : Ch;
      ReadChar();
    }
    if (Ch == quote) ReadChar();
  } else {
    // An unquoted value stops at "-", which keeps it from swallowing the dashes that close the
    // comment; a value with a dash needs quotes.
    while (Ch != 0 && Ch != ' ' && Ch != '\r' && Ch != '-' && Ch != '>') {
      value += Ch;
      ReadChar();
    }
  }
  return true;
}

void THtmlReader::ExpandInclude() {
  // An include can stand in the middle of a text run, so the token begun so far is put aside
  // during the callback and restored after it.
  TokenObj kept = std::move(TextToken);
  TextToken = TokenObj();
  ReadChar();  // past "#"
  std::string command;
  while (IsLetter(Ch) || IsDigit(Ch) || Ch == '_') {
    command += Ch;
    ReadChar();
  }
  std::vector<std::string> params;
  std::string name, value;
  while (ReadIncludeAttribute(name, value)) params.push_back(name + "=" + value);
  // The rest of the comment has to be read before the new text is pushed, or its closing dashes
  // would be looked for inside the included text.
  SkipDashComment();
  std::string text;
  OnInclude(command, params, text);
  // A zero byte in the included text would read as the end of the document.
  ReplaceZeroBytes(text);
  if (!text.empty()) {
    // The sum only grows until Rewind, even when includes are used up, which bounds documents that
    // include themselves over and over. The limit is tested before the call, so the last include
    // may pass it.
    IncludedBytes += text.size();
    Includes.push_back({std::make_shared<const std::string>(std::move(text)), 0});
  }
  TextToken = std::move(kept);
}

// Used-up includes are removed before counting, so includes that follow one another do not add up
// to depth.
size_t THtmlReader::OpenIncludes() {
  while (!Includes.empty() && Includes.back().Pos >= Includes.back().Text->size()) Includes.pop_back();
  return Includes.size();
}

void THtmlReader::NextSymbol() {
  TextToken.ClearToken();
  if (Ch == 0) {
    Sym = sym::Eof;
    return;
  }
  // ReadText refuses the control characters 1 to 8. Replacing one by "?" lets the next call read
  // it as text; without that the reader would stay on the same character for good. This call
  // itself leaves an empty text symbol.
  if (!ReadTag() && !ReadText() && static_cast<unsigned char>(Ch) < 9) {
    Ch = '?';
    UpCh = '?';
  }
}

// Answers false only when Ch is not "<". A "<?" start gives an empty name and no attributes, and
// everything up to ">" is passed over.
bool THtmlReader::ReadTag() {
  if (Ch != '<') return false;
  TagPos = CharPos;
  ReadCharNoComment();
  bool endTag = false;
  if (Ch == '/') {
    endTag = true;
    ReadCharNoComment();
  } else if (Ch != '?' && !IsLetter(Ch)) {
    // A "<" that opens no tag is text.
    Sym = sym::TextSym;
    if (!Prescan) TextToken.AddWide(u'<', TagPos);
    return true;
  }
  Sym = sym::UnknownTag;
  std::string name;
  while (Ch == '/' || IsDigit(Ch) || IsLetter(Ch) || Ch == '_') {
    if (Ch == '/' && !name.empty()) break;
    if (name.size() < MaxTagName) name += UpCh;
    ReadCharNoComment();
    // The digit of a heading is kept out of the name: "H2" is looked up as "H" and the 2 becomes
    // HeadingLevel, while "H7" remains a name of its own.
    if (name == "H" && Ch >= '1' && Ch <= '6') break;
  }
  THtmlSymbol start, end;
  if (LookupTag(name, start, end)) Sym = endTag ? end : start;
  SkipBlanks();
  HeadingLevel = 0;
  if ((Sym == sym::H || Sym == sym::HEnd) && Ch >= '1' && Ch <= '6') {
    HeadingLevel = Ch - '0';
    ReadCharNoComment();
  }
  // Cleared by tags and not by text, so the attributes of the last tag stay readable while the
  // text behind it is read.
  Attributes.Clear();
  THtmlSymbol attrSym;
  std::string attrName, value;
  int number;
  while (ReadAttribute(attrSym, attrName, value, number))
    Attributes.Add(TAttribute{attrSym, attrName, number, value, CodePage});
  while (Ch != '>' && Ch != 0) ReadCharNoComment();
  // The raw-text readers of SCRIPT and STYLE start at the ">".
  if (Sym != sym::Script && Sym != sym::Style) ReadCharNoComment();
  return true;
}

// Reads one attribute; name comes back in upper case, and number is the value's leading number. An
// unquoted value that starts with neither digit nor sign leaves number at its default.
bool THtmlReader::ReadAttribute(THtmlSymbol& symbol, std::string& name, std::string& value, int& number) {
  symbol = sym::OtherAttribute;
  SkipBlanks();
  if (!IsLetter(Ch)) return false;  // also ends the list at "/>"
  name.clear();
  while (IsLetter(Ch) || IsDigit(Ch) || Ch == '-') {
    name += UpCh;
    ReadCharNoComment();
  }
  symbol = LookupAttribute(name);
  SkipBlanks();
  value.clear();
  number = symbol == sym::Border ? 1 : 0;  // a bare BORDER is a border of 1
  if (Ch == '=') {
    ReadCharNoComment();
    SkipBlanks();
    if (Ch == '"' || Ch == '\'') {
      const char quote = Ch;
      const bool keepBreaks = symbol == sym::Title || symbol == sym::Alt;
      // Values are read with ReadChar, so "<!--" inside one is kept as characters. Line breaks in
      // quotes are dropped, except in TITLE and ALT, where they become CR LF.
      ReadChar();
      while (Ch != quote && Ch != 0) {
        if (Ch == '&') {
          ReadAttrCharRef(CodePage, value);
          continue;
        }
        if (Ch == '\r') {
          if (keepBreaks) value += "\r\n";
        } else {
          value += Ch;
        }
        ReadChar();
      }
      if (Ch == quote) ReadCharNoComment();
      number = AttributeNumber(value);
    } else if (Ch == '+' || Ch == '-' || IsDigit(Ch)) {
      value += Ch;
      ReadChar();
      while (Ch != 0 && Ch != ' ' && Ch != '\r' && Ch != '%' && Ch != '>') {
        if (Ch == '&') {
          ReadAttrCharRef(CodePage, value);
          continue;
        }
        value += Ch;
        ReadChar();
      }
      // Blanks may stand before the percent sign: "50 %" gives the value "50%" and the number 50.
      SkipBlanks();
      number = AttributeNumber(value);
      if (Ch == '%') {
        value += '%';
        ReadCharNoComment();
      }
    } else {
      while (Ch != 0 && Ch != ' ' && Ch != '\r' && Ch != '>') {
        if (Ch == '&') {
          ReadAttrCharRef(CodePage, value);
          continue;
        }
        value += Ch;
        ReadChar();
      }
    }
  }
  // The prescan reads the same tags, so IDs are entered in the real pass only. The position is the
  // one reached after the value.
  if (symbol == sym::ID && !value.empty() && !Prescan && NameTable) NameTable->AddPositionObject(value, CharPos);
  return true;
}

// Answers the code, or -1 when the characters are no reference. What was consumed is collected in
// raw, so the caller can put it back as text; a ";" is taken only after a valid reference.
int THtmlReader::ReadReference(TCharCollection& raw, bool& numeric, bool semicolonRequiredAbove255) {
  raw.AddByte('&', CharPos);
  ReadChar();
  if (Ch == '#') {
    numeric = true;
    raw.AddByte(Ch, CharPos);
    ReadChar();
    bool hex = false;
    if (Ch == 'x' || Ch == 'X') {
      hex = true;
      raw.AddByte(Ch, CharPos);
      ReadChar();
    }
    long n = 0;
    int digits = 0;
    while (hex ? IsHexDigit(Ch) : IsDigit(Ch)) {
      int d = IsDigit(Ch) ? Ch - '0' : Upper(Ch) - 'A' + 10;
      n = std::min(n * (hex ? 16 : 10) + d, MaxCodePoint + 1);  // saturates: no overflow on long runs
      raw.AddByte(Ch, CharPos);
      ReadChar();
      ++digits;
    }
    if (digits == 0) return -1;
    if (Ch == ';') ReadChar();
    return static_cast<int>(n);
  }
  numeric = false;
  std::string name;
  while (name.size() < MaxEntityName && (IsLetter(Ch) || IsDigit(Ch))) {
    name += Ch;
    raw.AddByte(Ch, CharPos);
    ReadChar();
  }
  int v = LookupEntity(name);
  if (v < 0) return -1;
  // Attributes ask for the ";" here, so a query such as "?a=1&lang=2" keeps its "&lang" instead of
  // turning into a symbol.
  if (semicolonRequiredAbove255 && v > 255 && Ch != ';') return -1;
  if (Ch == ';') ReadChar();
  return v;
}

void THtmlReader::FlushPending() {
  if (Pending.ByteCount() == 0) return;
  // Bytes are converted as a whole run, since a multibyte character split over two conversions
  // would be lost.
  TextToken.AddCollection(Pending, CodePage);
  Pending.ClearBytes();
}

void THtmlReader::ReadTextCharRef() {
  // Taken before reading on, so the result carries the position of the "&" and not that of its
  // last character.
  const int p = CharPos;
  TCharCollection raw;
  bool numeric = false;
  int n = ReadReference(raw, numeric, false);
  if (Prescan) return;
  if (n < 0) {
    Pending.AppendBytes(raw);  // not a reference: its characters stay text
  } else if (n == '\t') {
    Pending.AddByte(' ', p);
  } else if (n < 32) {
    Pending.AddByte('?', p);
  } else if (numeric && n >= 127 && n <= 159) {
    // Wide characters go straight into TextToken, so waiting bytes must get there first or the
    // text would change its order.
    FlushPending();
    TextToken.AddWide(ByteReference(CodePage, n), p);
  } else {
    FlushPending();
    WideString w;
    AppendCodePoint(w, n);
    for (char16_t c : w) TextToken.AddWide(c, p);
  }
}

void THtmlReader::ReadAttrCharRef(int codePage, std::string& result) {
  TCharCollection raw;
  bool numeric = false;
  int n = ReadReference(raw, numeric, true);
  if (n < 0) {
    result += raw.BytesText();
  } else if (n == '\t') {
    result += ' ';
  } else if (n < 32) {
    result += '?';
  } else if (numeric && n >= 127 && n <= 159) {
    // The value is held as bytes of the code page. In a single-byte page n already is that byte;
    // in a multibyte page it could be half a character, so it goes through its Unicode character.
    if (IsSingleByte(codePage))
      result += static_cast<char>(n);
    else
      result += WideToMulti(codePage, WideString(1, ByteReference(codePage, n)));
  } else {
    WideString w;
    AppendCodePoint(w, n);
    result += WideToMulti(codePage, w);
  }
}

bool THtmlReader::ReadText() {
  Sym = sym::TextSym;
  // Fixed before the loop moves Ch; it tells NextSymbol whether there was anything to read.
  const bool canStart = static_cast<unsigned char>(Ch) >= 9 && Ch != '<';
  while (static_cast<unsigned char>(Ch) > 8 && Ch != '<') {
    if (Ch == '&') {
      FlushPending();
      ReadTextCharRef();
      continue;
    }
    // Comments inside the run vanish with it, so "a <!-- x --> b" gives "a b". Runs are joined
    // within one token only; a blank on each side of a tag gives two.
    if (Ch == ' ' || Ch == '\r' || Ch == '\n' || Ch == '\t') {
      // A run of white space is one blank at the place of its first character.
      if (!Prescan) Pending.AddByte(' ', CharPos);
      do ReadCharNoComment();
      while (Ch == ' ' || Ch == '\r' || Ch == '\n' || Ch == '\t');
      continue;
    }
    if (!Prescan) Pending.AddByte(Ch, CharPos);
    ReadCharNoComment();
  }
  FlushPending();
  return canStart;
}

// Reads either one reference or one run up to a line break, tag or "&", keeping blanks as they
// are. A line break stays in Ch for the caller; false means no text was gathered, as in a prescan.
bool THtmlReader::ReadPreText() {
  Sym = sym::TextSym;
  TextToken.ClearToken();
  if (Ch == '&') {
    ReadTextCharRef();
  } else {
    while (static_cast<unsigned char>(Ch) > 8 && Ch != '<' && Ch != '\r' && Ch != '&') {
      if (!Prescan) Pending.AddByte(Ch, CharPos);
      ReadCharNoComment();
    }
  }
  FlushPending();
  return TextToken.Length() > 0;
}

// Reading goes on at the same byte offset, so the conversion must keep the length of the part
// already read. Text of open includes is not converted, and a look-ahead from one is left alone.
void THtmlReader::ConvertText(const std::function<void(std::string&)>& convert) {
  convert(DocText);
  DocPos = std::min(DocPos, DocText.size());
  // The character read last was read before the conversion.
  if (Includes.empty() && DocPos > 0 && Ch != 0) {
    Ch = DocText[DocPos - 1];
    UpCh = Upper(Ch);
  }
}

// Common start of both raw readers: true when the end or a line break was the whole token, false
// with RawText empty and Ch on the first character to read.
bool THtmlReader::ReadRawLineEnd() {
  RawText.clear();
  TextToken.ClearToken();
  if (Ch == 0) {
    Sym = sym::Eof;
    return true;
  }
  if (Ch != '\r') return false;
  Sym = sym::LineEnd;
  ReadChar();
  return true;
}

// Unknown tags and references come back as UnknownTag with their characters in RawText, so the
// caller can add them to the control's text. The ">" of a tag is not taken: after the end tag it
// is still in Ch.
void THtmlReader::ReadTextAreaToken() {
  if (ReadRawLineEnd()) {
    // the end or a line end
  } else if (Ch == '<') {
    while (Ch != 0 && Ch != ' ' && Ch != '\r' && Ch != '>') {
      RawText += Ch;
      ReadChar();
    }
    Sym = LowerAscii(RawText) == "</textarea" ? sym::TextAreaEnd : sym::UnknownTag;
  } else if (Ch == '&') {
    ReadAttrCharRef(CodePage, RawText);
    Sym = sym::UnknownTag;
  } else {
    // A longer run comes as several text symbols of up to 100 bytes each.
    while (Ch != 0 && Ch != '\r' && Ch != '&' && Ch != '<' && RawText.size() < MaxTextAreaRun) {
      RawText += Ch;
      ReadChar();
    }
    Sym = sym::TextSym;
  }
}

void THtmlReader::ReadScriptToken() {
  if (ReadRawLineEnd()) {
    // the end or a line end
  } else if (Ch != '<') {
    while (Ch != 0 && Ch != '\r' && Ch != '<') {
      RawText += Ch;
      ReadChar();
    }
    Sym = sym::TextSym;
  } else if (PeekChar() == '/' || IsLetter(PeekChar())) {
    RawText = "<";
    ReadChar();
    while (Ch == '/' || IsLetter(Ch)) {
      RawText += Ch;
      ReadChar();
    }
    Sym = LowerAscii(RawText) == "</script" ? sym::ScriptEnd : sym::UnknownTag;
    for (int i = 0; i < 6 && Ch != '>' && Ch != 0; ++i) {
      RawText += Ch == '\r' ? ' ' : Ch;
      ReadChar();
    }
    if (Ch == '>') {
      RawText += '>';
      ReadChar();
    }
    // NoComments makes ReadCharNoComment hand out "<" as it is; the end of the script lifts that
    // for the reads that follow.
    if (Sym == sym::ScriptEnd) NoComments = false;
  } else {
    // A "<" that starts no tag, as in "a < b", is a token by itself; the text branch stops before
    // "<" and could not get past it.
    RawText = "<";
    ReadChar();
    Sym = sym::TextSym;
  }
}

// The include stack is copied with its read offsets, while the texts themselves are shared.
THtmlReader::TPosition THtmlReader::SavePosition() const {
  return {Ch, DocPos, CharPos, LastBreak, Includes};
}

// Sym, TextToken and Attributes are not brought back. IncludedBytes is not either, so an include
// expanded again after going back counts twice. The offset is limited because ConvertText may have
// shortened the text since the save.
void THtmlReader::RestorePosition(const TPosition& position) {
  Includes = position.Includes;
  Ch = position.Ch;
  UpCh = Upper(Ch);
  DocPos = std::min(position.Offset, DocText.size());
  CharPos = position.CharPos;
  LastBreak = position.LastBreak;
}
