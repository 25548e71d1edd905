#pragma once
// A worksheet part cut up as its bytes stream in, so that a worksheet of a
// million rows can be rewritten a row at a time and never held whole: the
// head (from the start to the end of the sheetData start tag), each item
// of sheetData (a row element whole, or the text, comment or instruction
// between rows) and the tail (from the sheetData end tag to the end). Only
// the markup is told apart here; what the pieces mean is the caller's.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class TSheetSplitter {
public:
  // Each is called in order: the head once, then every item of sheetData,
  // then the tail once, from Finish. A call that answers false stops the
  // split (Feed and Finish return false; Error stays as the caller set it).
  // A sheetData written as an empty element (<sheetData/>) comes as a
  // start tag in the head and its end tag at the start of the tail.
  std::function<bool(std::string_view head)> OnHead;
  std::function<bool(std::string_view item, bool element)> OnItem;
  std::function<bool(std::string_view tail)> OnTail;

  // The next bytes of the part; false with Error set when the part is not
  // a worksheet that can be cut up (no sheetData, markup left open, a head,
  // item or tail beyond its limit) or a call answered false.
  bool Feed(const char* data, size_t size);
  // The part has ended.
  bool Finish();

  // Known once the head is given: the root element's start tag as written
  // and its name, and sheetData's name (with its prefix: "x:sheetData").
  std::string RootTag, RootName, DataName;
  std::string Error;

private:
  enum class TToken { None, Text, StartTag, EndTag, Comment, CData, Instruction, Declaration };
  enum class TPlace { Head, Data, Tail, Done };
  bool Scan(bool last);
  bool Ended(TToken token, size_t start, size_t end);
  bool Fail(std::string why);
  std::string TagName(size_t start) const;

  std::string Buffer;
  size_t Pos = 0;       // the next byte to look at
  size_t Mark = 0;      // the first byte not yet handed out
  size_t TokenStart = 0;
  size_t ItemStart = 0;
  TToken Token = TToken::None;
  TPlace Place = TPlace::Head;
  char Quote = 0;     // within a quoted attribute value
  int Brackets = 0;   // within a document type's internal subset
  int Depth = 0;      // open elements of the head, or of an item
  bool EmptyData = false;
};
