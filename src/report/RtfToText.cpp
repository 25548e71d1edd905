/*
 * Turns RTF into UTF-8 text in one forward pass over the input. Run looks at each character and
 * handles braces itself, sends backslashes to ControlSymbolOrWord, and passes plain characters to
 * Emit. Settings that end with a group live on a stack of TGroupState, while the symbol fonts, a
 * waiting surrogate, the fallback count and a waiting TAB belong to the reader and outlast groups.
 * Text reaches the output through a few emit methods that drop it while the current group is
 * skipped.
 */
#include "RtfToText.h"

#include <cctype>
#include <cstdlib>
#include <set>
#include <vector>

#include "Encoding.h"

namespace {
constexpr char32_t kBullet = 0x2022;
constexpr char32_t kNoBreakSpace = 0xA0;
constexpr char32_t kReplacement = 0xFFFD;
constexpr const char* kLineEnd = "\r\n";

struct TGroupState {
  bool Skip = false;      // a destination whose text is not shown
  bool FontTable = false;  // inside \fonttbl: records the symbol fonts
  int Font = 0;
  int UnicodeSkip = 1;
};

class TRtfReader {
public:
  explicit TRtfReader(const std::string& rtf) : Rtf(rtf), IsDocument(rtf.rfind("{\\rtf", 0) == 0) {}

  std::string Run() {
    States.push_back({});
    while (Pos < Rtf.size()) {
      const char c = Rtf[Pos];
      if (c == '{') {
        ++Pos;
        States.push_back(States.back());
        AtGroupStart = true;
        continue;
      }
      if (c == '}') {
        ++Pos;
        // The bottom state stays on the stack even with surplus closing braces, because State()
        // needs an element to return.
        if (States.size() > 1) States.pop_back();
        if (States.size() == 1 && IsDocument) break;  // what follows the document is no text
        AtGroupStart = false;
        continue;
      }
      if (c == '\\') {
        ControlSymbolOrWord();
        AtGroupStart = false;
        continue;
      }
      ++Pos;
      AtGroupStart = false;
      if (c == '\r' || c == '\n') continue;
      if (PendingSkip > 0) {
        --PendingSkip;
        continue;
      }
      Emit(static_cast<unsigned char>(c));
    }
    return Out;
  }

private:
  // Only a reference: the caller's string must outlive the reader.
  const std::string& Rtf;
  const bool IsDocument;  // a whole "{\rtf" document rather than a piece of one
  std::size_t Pos = 0;
  std::vector<TGroupState> States;
  std::set<int> SymbolFonts;
  // Kept outside the group state: \f sets it and a following \fcharset2 reads it, so
  // "\f1\froman\fcharset2" records font 1.
  int DeclaringFont = -1;
  int PendingSkip = 0;          // fallback characters after \uN still to drop
  char32_t HighSurrogate = 0;  // a \uN high surrogate waiting for its low half
  bool AtGroupStart = false;
  std::string Out;
  bool CellPending = false;  // a TAB after a \cell, dropped when \row follows

  TGroupState& State() { return States.back(); }

  void FlushCell() {
    if (CellPending) Out += '\t';
    CellPending = false;
  }

  // \uN values are UTF-16 units: a high surrogate waits for its low half.
  void UnicodeUnit(char32_t unit) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      HighSurrogate = unit;
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (HighSurrogate) EmitCodePoint(0x10000 + ((HighSurrogate - 0xD800) << 10) + (unit - 0xDC00));
      else EmitCodePoint(kReplacement);
      HighSurrogate = 0;
      return;
    }
    if (HighSurrogate) EmitCodePoint(kReplacement);
    HighSurrogate = 0;
    EmitCodePoint(unit);
  }

  void EmitCodePoint(char32_t cp) {
    if (State().Skip) return;
    FlushCell();
    AppendUtf8(Out, cp);
  }

  void Emit(unsigned char byte) {
    if (State().Skip) return;
    char32_t cp = Cp1252ToCodePoint(byte);
    // Only byte B7 is remapped in a symbol font; other bytes keep their code page 1252 meaning.
    if (SymbolFonts.count(State().Font) && byte == 0xB7) cp = kBullet;
    EmitCodePoint(cp);
  }

  void EmitText(const char* text) {
    if (State().Skip) return;
    FlushCell();
    Out += text;
  }

  void ControlSymbolOrWord() {
    ++Pos;  // the backslash
    if (Pos >= Rtf.size()) return;
    const char c = Rtf[Pos];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++Pos;
      ControlSymbol(c);
      return;
    }
    const std::size_t start = Pos;
    while (Pos < Rtf.size() && std::isalpha(static_cast<unsigned char>(Rtf[Pos]))) ++Pos;
    const std::string word = Rtf.substr(start, Pos - start);
    bool hasParam = false;
    long param = 0;
    if (Pos < Rtf.size() && (Rtf[Pos] == '-' || std::isdigit(static_cast<unsigned char>(Rtf[Pos])))) {
      const std::size_t numStart = Pos;
      ++Pos;
      while (Pos < Rtf.size() && std::isdigit(static_cast<unsigned char>(Rtf[Pos]))) ++Pos;
      param = std::strtol(Rtf.c_str() + numStart, nullptr, 10);
      hasParam = true;
    }
    // Just one blank is taken: in "\b  x" the second one is text.
    if (Pos < Rtf.size() && Rtf[Pos] == ' ') ++Pos;  // the delimiter belongs to the word
    ControlWord(word, hasParam, param);
  }

  void ControlSymbol(char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}':
        Emit(static_cast<unsigned char>(c));
        break;
      case '~':
        EmitCodePoint(kNoBreakSpace);
        break;
      case '_':
        EmitCodePoint('-');
        break;
      case '*':
        State().Skip = true;
        break;
      case '\'': {
        // Pos is already past the apostrophe, so this asks for both hexadecimal digits.
        if (Pos + 2 <= Rtf.size()) {
          const std::string hex = Rtf.substr(Pos, 2);
          Pos += 2;
          if (PendingSkip > 0) {
            --PendingSkip;
            break;
          }
          Emit(static_cast<unsigned char>(std::strtoul(hex.c_str(), nullptr, 16)));
        }
        break;
      }
      case '\r':
      case '\n':
        EmitText(kLineEnd);  // a backslash before a line break is \par
        break;
      default:
        break;  // \- optional hyphen and the rest show nothing
    }
  }

  void ControlWord(const std::string& word, bool hasParam, long param) {
    if (word == "par" || word == "line") {
      CellPending = false;
      EmitText(kLineEnd);
    } else if (word == "tab") {
      EmitText("\t");
    } else if (word == "cell") {
      if (!State().Skip) {
        // A second \cell writes the TAB of the first, so an empty cell keeps its column:
        // "a\cell\cell b\cell\row" gives a, two TABs, b and a line end.
        FlushCell();
        CellPending = true;
      }
    } else if (word == "row") {
      if (!State().Skip) {
        CellPending = false;
        Out += kLineEnd;
      }
    } else if (word == "u" && hasParam) {
      UnicodeUnit(static_cast<char32_t>(param < 0 ? param + 65536 : param));
      // Set after each unit, so the fallback between two surrogate halves is dropped without
      // parting the pair.
      PendingSkip = State().UnicodeSkip;
    } else if (word == "uc" && hasParam) {
      State().UnicodeSkip = static_cast<int>(param);
    } else if (word == "f" && hasParam) {
      State().Font = static_cast<int>(param);
      if (State().FontTable) DeclaringFont = static_cast<int>(param);
    } else if (word == "fcharset" && hasParam) {
      if (State().FontTable && param == 2 && DeclaringFont >= 0) SymbolFonts.insert(DeclaringFont);
    } else if (word == "fonttbl") {
      State().Skip = true;
      // Groups inside the table inherit this flag, so each font's own braces still count as part
      // of it.
      State().FontTable = true;
    } else if (AtGroupStart && (word == "colortbl" || word == "info" || word == "stylesheet" ||
                                word == "pict" || word == "header" || word == "footer")) {
      State().Skip = true;
    } else if (word == "plain" || word == "pard") {
      // Formatting resets; no text.
    }
  }
};
}  // namespace

std::string RtfToPlainText(const std::string& rtf) { return TRtfReader(rtf).Run(); }
