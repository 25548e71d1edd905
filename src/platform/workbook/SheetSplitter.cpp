/*
 * Cuts streamed XML into a head, items and a tail without parsing it in full. Each piece of input
 * is appended to one buffer, a scanner finds the ends of whole tokens in it, and each finished
 * token is placed by the current stage and the depth of open elements, which decides when a
 * callback gets its text. The stage only moves forward, from head through data and tail to done.
 * The offsets all index the same buffer, so they must be shifted together when its front is
 * erased.
 */
#include "SheetSplitter.h"

#include <algorithm>
#include <cstring>

namespace {
// A head or tail is the worksheet's settings, and a row holds at most
// 16,384 cells: beyond these the part is not one the program can write.
constexpr size_t kMostHead = size_t(64) << 20;
constexpr size_t kMostItem = size_t(256) << 20;
constexpr size_t kMostTail = size_t(256) << 20;

bool IsNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

std::string_view LocalPart(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}
}  // namespace

// The first message stays. A callback that answers false comes here with an empty text, which
// leaves Error as it is, and the Done stage makes later calls to Feed and Finish return false.
bool TSheetSplitter::Fail(std::string why) {
  if (Error.empty()) Error = std::move(why);
  Place = TPlace::Done;
  return false;
}

std::string TSheetSplitter::TagName(size_t start) const {
  size_t at = start;
  while (at < Buffer.size() && !IsNameEnd(Buffer[at])) ++at;
  return Buffer.substr(start, at - start);
}

bool TSheetSplitter::Feed(const char* data, size_t size) {
  if (Place == TPlace::Done) return false;
  Buffer.append(data, size);
  if (!Scan(false)) return false;
  // What was handed out goes, once there is enough of it to be worth a move.
  if (Mark > (size_t(1) << 20) && Mark * 2 > Buffer.size()) {
    // Done only when more than 1 MB, and over half the buffer, has been handed out, so each erase
    // moves fewer bytes than it frees.
    Buffer.erase(0, Mark);
    Pos -= Mark;
    // The last token or item may start before Mark when it has already been handed out; its offset
    // is then stale and goes to 0 rather than wrapping below it.
    TokenStart -= std::min(TokenStart, Mark);
    ItemStart -= std::min(ItemStart, Mark);
    Mark = 0;
  }
  switch (Place) {
    case TPlace::Head:
      if (Buffer.size() > kMostHead) return Fail("The worksheet's settings before its cells pass 64 MB");
      break;
    case TPlace::Data:
      // Checked only while an element is open, as ItemStart belongs to a finished item otherwise.
      if (Depth > 0 && Pos - ItemStart > kMostItem) return Fail("A row of the worksheet passes 256 MB");
      break;
    case TPlace::Tail:
      if (Buffer.size() - Mark > kMostTail) return Fail("The worksheet's settings after its cells pass 256 MB");
      break;
    case TPlace::Done:
      return false;
  }
  return true;
}

bool TSheetSplitter::Finish() {
  if (Place == TPlace::Done) return false;
  if (!Scan(true)) return false;
  if (Token != TToken::None && Token != TToken::Text && Place != TPlace::Tail)
    return Fail("The worksheet ends inside its markup");
  if (Place != TPlace::Tail) {
    return Fail(Place == TPlace::Head ? "The worksheet has no cell data (no sheetData element)"
                                      : "The worksheet ends inside its cell data");
  }
  Place = TPlace::Done;
  std::string tail;
  // The head was given a start tag in place of the empty element, so the tail must open with the
  // matching end tag.
  if (EmptyData) tail = "</" + DataName + ">";
  tail.append(Buffer, Mark, std::string::npos);
  Buffer.clear();
  return !OnTail || OnTail(tail);
}

// True also means that more bytes are needed. Token, Pos, Quote and Brackets keep their values
// between calls, so a token split over several pieces is continued, not read again from its start.
bool TSheetSplitter::Scan(bool last) {
  while (Place != TPlace::Done && Place != TPlace::Tail && Pos < Buffer.size()) {
    if (Token == TToken::None) {
      TokenStart = Pos;
      if (Buffer[Pos] != '<') {
        Token = TToken::Text;
      } else {
        // "<![CDATA[" is the longest opening told apart.
        const size_t have = Buffer.size() - Pos;
        // With fewer than nine bytes a comment, a CDATA section and a declaration may still look
        // alike, so the choice waits for the next piece unless this is the last.
        if (have < 9 && !last && have >= 2 && Buffer[Pos + 1] == '!') return true;
        if (have < 2 && !last) return true;
        const std::string_view at(Buffer.data() + Pos, have);
        if (at.substr(0, 4) == "<!--") {
          Token = TToken::Comment;
          Pos += 4;
        } else if (at.substr(0, 9) == "<![CDATA[") {
          Token = TToken::CData;
          Pos += 9;
        } else if (at.substr(0, 2) == "<?") {
          Token = TToken::Instruction;
          Pos += 2;
        } else if (at.substr(0, 2) == "<!") {
          Token = TToken::Declaration;
          Brackets = 0;
          Pos += 2;
        } else if (at.substr(0, 2) == "</") {
          Token = TToken::EndTag;
          Pos += 2;
        } else {
          Token = TToken::StartTag;
          Quote = 0;
          Pos += 1;
        }
      }
    }
    // The end of the token, looked for from where the last piece stopped.
    auto closer = [&](std::string_view end) {
      const size_t found = Buffer.find(end, Pos);
      if (found == std::string::npos) {
        // Stays back by one byte less than the closer, so "--" at the end of one piece and ">" at
        // the start of the next are still found. The max keeps Pos from going back into the
        // opening, whose own dashes must not count.
        Pos = std::max(Pos, Buffer.size() - std::min(Buffer.size(), end.size() - 1));
        return false;
      }
      Pos = found + end.size();
      return true;
    };
    bool complete = false;
    switch (Token) {
      case TToken::Text: {
        const size_t next = Buffer.find('<', Pos);
        if (next == std::string::npos) {
          Pos = Buffer.size();
          complete = last;
        } else {
          Pos = next;
          complete = true;
        }
        break;
      }
      case TToken::Comment:
        complete = closer("-->");
        break;
      case TToken::CData:
        complete = closer("]]>");
        break;
      case TToken::Instruction:
        complete = closer("?>");
        break;
      case TToken::StartTag:
      case TToken::EndTag:
      case TToken::Declaration:
        // A ">" inside quotes or inside a declaration's brackets does not end the token. The loop
        // still steps once after the closing ">", so Pos ends just past it.
        for (; Pos < Buffer.size() && !complete; ++Pos) {
          const char c = Buffer[Pos];
          if (Quote) {
            if (c == Quote) Quote = 0;
          } else if (c == '"' || c == '\'') {
            Quote = c;
          } else if (c == '[' && Token == TToken::Declaration) {
            ++Brackets;
          } else if (c == ']' && Token == TToken::Declaration) {
            --Brackets;
          } else if (c == '>' && Brackets <= 0) {
            complete = true;
          }
        }
        break;
      case TToken::None:
        break;
    }
    if (!complete) {
      if (last) return Fail("The worksheet ends inside its markup");
      return true;
    }
    const TToken token = Token;
    Token = TToken::None;
    if (!Ended(token, TokenStart, Pos)) return false;
  }
  return true;
}

// A whole token, Buffer[start, end): where it stands in the worksheet.
bool TSheetSplitter::Ended(TToken token, size_t start, size_t end) {
  const bool empty = token == TToken::StartTag && end - start >= 2 && Buffer[end - 2] == '/';
  if (Place == TPlace::Head) {
    if (token == TToken::StartTag) {
      if (RootName.empty()) {
        RootName = TagName(start + 1);
        RootTag = Buffer.substr(start, end - start);
        if (empty) return Fail("The worksheet has no cell data (no sheetData element)");
        // Only a direct child of the root is taken as sheetData; the same name deeper down just
        // adds to the depth.
        Depth = 1;
      } else if (Depth == 1 && LocalPart(TagName(start + 1)) == "sheetData") {
        DataName = TagName(start + 1);
        EmptyData = empty;
        std::string head = Buffer.substr(Mark, end - Mark);
        // "<sheetData/>" becomes "<sheetData>"; its end tag opens the tail.
        if (empty) head.erase(head.size() - 2, 1);
        Mark = end;
        // From here the depth counts the elements of one item, no longer those of the head.
        Depth = 0;
        Place = EmptyData ? TPlace::Tail : TPlace::Data;
        if (OnHead && !OnHead(head)) return Fail({});
      } else if (!empty) {
        ++Depth;
      }
    } else if (token == TToken::EndTag) {
      if (--Depth <= 0) return Fail("The worksheet has no cell data (no sheetData element)");
    }
    return true;
  }
  // Within sheetData: Depth counts the open elements of the item.
  switch (token) {
    case TToken::StartTag:
      // For "<row><c/></row>" the row sets ItemStart and depth 1, the empty cell returns early,
      // and the end tag brings the depth to 0, which hands out the whole row. "<row/>" is handed
      // out at once.
      if (Depth == 0) ItemStart = start;
      if (!empty) {
        ++Depth;
        return true;
      }
      if (Depth > 0) return true;
      break;
    case TToken::EndTag:
      if (Depth == 0) {
        // sheetData's own end tag: the tail starts with it.
        Mark = start;
        Place = TPlace::Tail;
        return true;
      }
      if (--Depth > 0) return true;
      break;
    default:
      if (Depth > 0) return true;
      ItemStart = start;
      break;
  }
  const bool element = token == TToken::StartTag || token == TToken::EndTag;
  Mark = end;
  // The item is a view into Buffer, valid only during the call: a later Feed may move or erase
  // those bytes.
  if (OnItem && !OnItem(std::string_view(Buffer).substr(ItemStart, end - ItemStart), element)) return Fail({});
  return true;
}
