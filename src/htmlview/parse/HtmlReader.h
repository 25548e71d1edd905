#pragma once
// The HTML character reader and tokenizer. NextSymbol delivers the next tag
// (with its attributes), the next run of text (wide characters, each with
// its byte position in the source) or the end of the document. Below it the
// character reader folds every line break to one CR, turns tabs into blanks,
// hides comments, document type declarations and server blocks, and splices
// in the text of include directives.
//
// One reader parses one document; the element parser owns it. Malformed
// HTML never throws: the only error is EParseError for a source that ends
// inside a comment, and what was read until then stands.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Attributes.h"
#include "Exceptions.h"
#include "HtmlSymbols.h"
#include "Tokens.h"

class TIDNameList;

class EParseError : public EQuillError {
public:
  using EQuillError::EQuillError;
};

class THtmlReader {
public:
  // An include directive "<!--#command name=value ...-->": params holds
  // "NAME=value" lines; text set by the handler is read next.
  using TIncludeHandler =
      std::function<void(const std::string& command, const std::vector<std::string>& params, std::string& text)>;

  // Starts reading text; charPos is the source position before its first
  // byte (-1; 2 when a three-byte signature was cut off). Reads the first
  // character, so this may throw EParseError too.
  void Begin(std::string text, int charPos = -1);
  // Reads the same text again from its start (the first character too).
  void Rewind();

  // --- Settings of the element parser ---------------------------------------
  int CodePage = SystemCodePage;   // the code page of the open element's properties
  bool NoComments = false;         // comments are text (plain text, script bodies)
  bool Prescan = false;            // counting pass: no text, ids or progress
  TIDNameList* NameTable = nullptr;  // registers ID values, when set
  TIncludeHandler OnInclude;
  // Included text may hold directives itself (a page that includes itself,
  // say): a directive nested deeper than MaxIncludeDepth, or met once a
  // parse has spliced MaxIncludedBytes, is skipped as a comment. Zero
  // bytes of an answer are cleaned as the document's are (ReplaceZeroBytes).
  static constexpr int MaxIncludeDepth = 16;
  static constexpr size_t MaxIncludedBytes = size_t(64) << 20;
  // Called about every 4 KiB with the percentage of the text read so far,
  // scaled to ProgressBase.
  std::function<void(int percent)> OnProgress;
  int ProgressBase = 100;

  // --- The current symbol ----------------------------------------------------
  THtmlSymbol Sym = sym::Eof;
  int HeadingLevel = 0;
  TAttributeList Attributes;
  TokenObj TextToken;
  int TagPos = -1;  // source position of the "<" of the latest tag

  // --- Reader state ---------------------------------------------------------
  char Ch = 0;
  char UpCh = 0;
  int CharPos = -1;
  bool InComment = false;

  void NextSymbol();
  bool ReadTag();
  bool ReadText();
  // Raw-text readers inside TEXTAREA and SCRIPT; RawText holds the text of
  // a symUnknownTag they deliver.
  void ReadTextAreaToken();
  void ReadScriptToken();
  std::string RawText;
  // Preformatted text: a run of characters up to the next "<", line end,
  // control character or reference, white space kept, into TextToken (a
  // reference is read as one); false when nothing was read.
  bool ReadPreText();
  // Converts the document text in place (a Japanese text read as
  // Shift_JIS); the read position keeps its offset from the start.
  void ConvertText(const std::function<void(std::string&)>& convert);

  char ReadChar();
  char PeekChar() const;
  void ReadCharNoComment();
  void SkipBlanks();

  // An included text being read and how far.
  struct TInclude {
    std::shared_ptr<const std::string> Text;
    size_t Pos = 0;
  };
  // Where the reader stands, to come back to it (OBJECT handling), inside
  // included text too (which the position keeps).
  struct TPosition {
    char Ch;
    size_t Offset;
    int CharPos;
    int LastBreak;
    std::vector<TInclude> Includes;
  };
  TPosition SavePosition() const;
  void RestorePosition(const TPosition& position);

private:
  std::string DocText;
  size_t DocPos = 0;
  int StartCharPos = -1;
  // The included texts open, outermost first: each is read to its end
  // before the one below it (or the document) reads on. A directive met
  // inside included text pushes its answer; nothing is copied.
  std::vector<TInclude> Includes;
  size_t IncludedBytes = 0;
  // Drops the included texts read to their end; answers how many are open.
  size_t OpenIncludes();
  int LastBreak = 0;    // 1 the previous raw character was CR, 2 LF
  TCharCollection Pending;  // text bytes not yet converted

  char ReadRawChar();
  // The raw-text readers' common start: the end of the text or a line end
  // (true, with Sym set), or neither (false).
  bool ReadRawLineEnd();
  void SkipDashComment();
  void ExpandInclude();
  void FlushPending();
  bool ReadAttribute(THtmlSymbol& symbol, std::string& name, std::string& value, int& number);
  bool ReadIncludeAttribute(std::string& name, std::string& value);
  void ReadTextCharRef();
  // Reads a reference inside an attribute value and appends it to result
  // in codePage; an unrecognised one appends the characters read.
  void ReadAttrCharRef(int codePage, std::string& result);
  // The numeric or named reference after "&": its code, or -1 with the
  // characters read in raw. semicolonRequiredAbove255 for attributes.
  int ReadReference(TCharCollection& raw, bool& numeric, bool semicolonRequiredAbove255);
};

// The number an attribute value stands for: an optional sign, digits, a
// fraction and an exponent at its start, rounded to the nearest integer
// (halves to even); 0 when it holds no number.
int AttributeNumber(const std::string& text);
