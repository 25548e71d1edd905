#pragma once
// Delimited text: the line list of a file or of the clipboard, and the
// choice of the delimiter (comma, TAB or blank) by how regularly each
// occurs in the first lines. Comma-separated fields may be quoted: a field
// that starts with a double quote runs to the quote that closes it, holding
// commas, line ends and doubled quotes ("") as text. A TAB-separated file's
// field wholly in double quotes within its line is read without them (as
// R and other programs write texts); any other quote is ordinary text, as
// in blank-separated files.
// The clipboard's TAB-separated text is quoted as a spreadsheet writes it (a
// cell holding a TAB, a line end or a quote in double quotes), and is read
// with the same field reader, its delimiter TAB.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text with every TAB, CR and LF made a blank: what a cell or header
// may hold, since the data are saved TAB-separated, one row per line.
std::string WithoutFieldBreaks(std::string text);

// How a text file was written: UTF-8 (with or without a byte-order mark),
// the 8-bit Windows code page 1252, or UTF-16 with its byte-order mark (a
// spreadsheet's "Unicode text").
enum class TTextFileEncoding { Utf8, Utf8WithBom, Windows1252, Utf16LE, Utf16BE };

// A UTF-8 text as the bytes of a file in encoding: with its byte-order mark,
// or in code page 1252 when every character has a byte there (otherwise it
// stays UTF-8, so that no character is lost).
std::string EncodeTextFile(std::string text, TTextFileEncoding encoding);

// A text as one buffer with the spans of its lines, so a file of a million
// lines is not a million strings. Lines end at CR LF, LF or CR; a NUL ends
// the text; a line end at the very end adds no empty line.
class TTextLines {
public:
  TTextLines() = default;
  // text is UTF-8.
  explicit TTextLines(std::string text);
  // The lines point into the buffer, which a short text keeps inside the
  // object: a move points them at the new place.
  TTextLines(TTextLines&& other) noexcept { *this = std::move(other); }
  TTextLines& operator=(TTextLines&& other) noexcept {
    const bool owned = other.Data == other.Owned.data();
    Owned = std::move(other.Owned);
    Spans = std::move(other.Spans);
    Encoding = other.Encoding;
    NulAt = other.NulAt;
    Utf32 = other.Utf32;
    Undecoded = std::move(other.Undecoded);
    Data = owned ? Owned.data() : other.Data;
    return *this;
  }
  TTextLines(const TTextLines&) = delete;
  TTextLines& operator=(const TTextLines&) = delete;
  // The bytes of a file: UTF-16 when they start with its byte-order mark,
  // UTF-8 when they are valid UTF-8 (a leading byte-order mark dropped),
  // otherwise Windows-1252; converted to UTF-8.
  static TTextLines FromFileBytes(std::string bytes);
  // FromFileBytes of a file's bytes; a large file is read on several
  // threads. Throws EStreamError as ReadFileBytes does, and for a file
  // larger than kMaxDataFileBytes (the most text the grid holds).
  static TTextLines FromFile(const std::string& fileName);
  static constexpr uint64_t kMaxDataFileBytes = 0xFFFFFFFFu;
  // The same for bytes without a NUL and without a UTF-16 mark.
  static TTextLines FromTextBytes(std::string bytes);
  // What FromFileBytes found the bytes to be.
  TTextFileEncoding Encoding = TTextFileEncoding::Utf8;
  // Where FromFileBytes found a NUL byte (the text ends there), or -1.
  int64_t NulAt = -1;
  // FromFileBytes found a UTF-32 byte-order mark, an encoding the program
  // does not read: the lines are empty.
  bool Utf32 = false;
  // UTF-8 with a few bytes that are not: the bytes as they were (the lines
  // hold those bytes as code page 1252 characters), so that a save can
  // write them back unchanged; empty otherwise.
  std::string Undecoded;

  int Count() const { return static_cast<int>(Spans.size()); }
  std::string_view Line(int k) const { return std::string_view(Data + Spans[k].Start, Spans[k].Length); }
  // Lines first..last as one record with their line ends, a slice of the
  // buffer (scratch is not needed).
  std::string_view Join(int first, int last, std::string& /*scratch*/) const {
    return std::string_view(Data + Spans[first].Start, Spans[last].Start + Spans[last].Length - Spans[first].Start);
  }
  // Hands the buffer over (to be kept elsewhere, at the returned address);
  // the lines then read from there.
  std::string TakeBuffer() { return std::move(Owned); }
  void Rebase(const char* data) { Data = data; }

private:
  struct TSpan {
    uint32_t Start;
    uint32_t Length;
  };
  std::string Owned;
  const char* Data = nullptr;
  std::vector<TSpan> Spans;
};

// Fields that may be quoted: comma-separated ones, and with delimiter TAB
// the clipboard's.
// The number of separating delimiters in a line (those inside quotes do not
// separate).
int CountCommaFields(std::string_view line, char delimiter = ',');
// True when the line (which starts inside a quoted field when startsInside
// is set) ends inside a quoted field: the record goes on in the next line.
bool EndsInsideQuotes(std::string_view line, bool startsInside = false, char delimiter = ',');
// The field of a record that starts at pos: its text (a quoted field
// without its quotes, "" read as ", its TABs and line ends kept, a CR LF
// or CR inside it read as LF, in scratch; otherwise a slice of record) and the position after the
// delimiter that ends it (record.size() + 1 after the last field).
struct TCsvField {
  std::string_view Text;
  bool Quoted = false;
  size_t Next = 0;
};
TCsvField ReadCommaField(std::string_view record, size_t pos, std::string& scratch, char delimiter = ',');
// The field of a TAB-separated line of a file that starts at pos: a field
// wholly in double quotes (blanks around them allowed; it may hold TABs
// and line ends, kept as ReadCommaField keeps them) without its quotes and
// with "" read as "; any other field,
// a quote left open included, runs to the next TAB as it stands.
TCsvField ReadTabField(std::string_view line, size_t pos, std::string& scratch);
// The field of a blank-separated line read as R reads one (read.table's
// default separator) that starts at pos, a character that is not a blank
// or TAB: a field that starts with a double quote runs to the quote that
// closes it, blanks and all, a backslash inside taking the character after
// it as it is (\" a quote); any other field runs to the next blank or TAB.
// Next is the position after the blanks that end it (record.size() + 1
// after the last field). A quote left open takes the rest of the line.
TCsvField ReadBlankField(std::string_view record, size_t pos, std::string& scratch);
// A cell as a field of such a line that reads back as itself: in double
// quotes, its quotes and backslashes after a backslash, when it is empty
// or holds a blank, a TAB or a quote, or when quote is set; otherwise as
// it is.
void AppendBlankField(std::string& out, std::string_view text, bool quote = false);
// A cell as a comma-separated field: in double quotes, with its quotes
// doubled (its TABs and line ends kept), when it holds a comma, a quote or
// a line end, or starts or ends
// with a blank or other code up to 32 (which reading would trim);
// otherwise as it is; always quoted when quote is set.
void AppendCommaField(std::string& out, std::string_view text, bool quote = false);
// A cell as a field of the clipboard's TAB-separated text: in double
// quotes, with its quotes doubled, when it starts with a quote (after
// blanks), which a paste reads as a quoted field, or holds a TAB or a line
// end; otherwise as it is.
void AppendClipboardField(std::string& out, std::string_view text);
// A cell as a field of a TAB-separated file that reads back as itself, in
// other programs too: in double quotes (its quotes doubled) when it holds
// a quote, a TAB or a line end, or starts or ends with a blank (which
// reading would trim), or when quote is set (a line without a printable
// character, which reading skips, gets one so).
void AppendTabField(std::string& out, std::string_view text, bool quote = false);
// A record of a file of one column as its single field: for a .csv
// (delimiter ',') unquoted as RFC 4180, commas and all; otherwise a line
// wholly in double quotes without them (ReadTabField). An unquoted field
// is the record as it stands, its TABs made blanks (in scratch, Quoted
// then set so that it is not trimmed again).
TCsvField ReadLineField(std::string_view record, char delimiter, std::string& scratch);
// Whether a record of a data file is a single field: no comma, TAB or
// blank outside quotes, and no quote left open.
bool IsSingleField(std::string_view record);
// Whether a text is a line of a file of one column that reads back as
// itself unquoted: no blank nor other code up to 32 in it, a printable
// character (a line without one is skipped), and no quote at its start;
// with rfc4180 (a .csv, which other programs read as RFC 4180) no comma
// or quote anywhere in it either.
bool IsBareField(std::string_view text, bool rfc4180 = false);

// Calls record(k, text) for each record that starts in lines first ..
// last - 1, in order, k being its first line, until record returns false.
// A record is a line; with quoted set, one whose quoted field holds line
// ends takes in the lines up to the one that closes the quote (lines after
// last too). first must start a record.
template <class Lines, class OnRecord>
void ForEachRecord(const Lines& lines, int first, int last, char delimiter, bool quoted, OnRecord&& record) {
  std::string joined;
  for (int k = first; k < last; ++k) {
    const int start = k;
    std::string_view line = lines.Line(k);
    if (quoted && EndsInsideQuotes(line, false, delimiter)) {
      bool inside = true;
      while (inside && k + 1 < lines.Count()) inside = EndsInsideQuotes(lines.Line(++k), true, delimiter);
      line = lines.Join(start, k, joined);
    }
    if (!record(start, line)) return;
  }
}

struct TDelimiterChoice {
  bool Found = false;         // false: every line is blank
  char Delimiter = '\t';
  bool CollapseBlanks = false;  // a blank won on word counts
  // A file's TAB-separated fields wholly in quotes are unquoted
  // (ReadTabField).
  bool QuotedTabs = false;
  // The header names every field but the first: the rows start with row
  // names that have no header (R's write.table), so the header is read
  // from the second column, its first name blank.
  bool RowNames = false;
  // The header is a single field (no comma, TAB or blank outside quotes):
  // the file is one column, every record is read as one field, quoted as
  // the file's kind is (Delimiter ',' for a .csv, '\t' otherwise;
  // ReadLineField).
  bool OneField = false;
  // Blank-separated with R's quoting (ReadBlankField): the header starts
  // with a quoted name, as R's write.table writes it. CollapseBlanks is
  // then off, the reader taking any run of blanks as one separator.
  bool QuotedBlanks = false;
  // A file of one column whose header starts with a quote and holds a
  // semicolon outside quotes (a spreadsheet's semicolon export, every text
  // quoted): every line is its field as it
  // stands, quotes and all, and a save writes a changed line as its text.
  bool Verbatim = false;
  // What separates a record's fields as read: nothing (NUL, which no text
  // holds) in a file of one column.
  char Separator() const { return OneField ? '\0' : Delimiter; }
  // Whether a quoted field may hold line ends, its record going on in the
  // next lines: comma-separated files, and TAB-separated ones whose quoted
  // fields are unquoted (as R and other programs read them).
  bool QuotedRecords() const { return Delimiter == ',' || (Delimiter == '\t' && QuotedTabs && !OneField); }
};

// A line is blank when it is empty after trimming the codes 0 to 32.
bool IsBlankLine(std::string_view line);
// Maximal runs of bytes above 32.
int WordCount(std::string_view line);
// Without the codes 0 to 32 at both ends.
std::string_view TrimText(std::string_view s);
// Trimmed at both ends, every run of blanks reduced to a single blank.
std::string CollapseBlanks(std::string_view line);
// True when the line holds a byte of code 33 to 126 or any character
// outside ASCII (a line of Greek names is data, not a blank line).
bool HasPrintable(std::string_view line);

// How the fields of a delimited text fall out, so that a file read other
// than it was written (semicolons, which separate nothing here; blanks
// inside values of a blank-separated text) is told when it is opened.
// Records without a printable character are skipped, as the import skips
// them; the first one is the header. A record's fields are those its
// delimiters separate (a delimiter at its end ends an empty field, so a
// last value left empty still counts).
struct TFieldCountCheck {
  // The header and a later record disagree in their number of fields.
  bool Differ = false;
  // Semicolons would split the header into more fields than the delimiter
  // does, whatever the rows hold.
  bool Semicolons = false;
  bool Suspect() const { return Differ || Semicolons || OpenQuoteLine >= 0; }
  // The header's and the row's first line (from 0; the row: the first one
  // that differs by more than empty fields at its end, else the first that
  // differs, else the first after the header; -1 when there is none),
  // their field counts and their first fields as read, trimmed.
  int HeaderLine = -1, RowLine = -1;
  int HeaderCount = 0, RowCount = 0;
  std::vector<std::string> HeaderFields, RowFields;
  // The row's fields beyond the header's count are all empty.
  bool ExtraFieldsEmpty = false;
  // The file is read as one column (TDelimiterChoice::OneField), and
  // written back a line as it stands (Verbatim).
  bool OneField = false;
  bool Verbatim = false;
  // The line (from 0) whose quote is never closed, so that it and every
  // line after it are read as one record; -1 when every quote closes.
  int OpenQuoteLine = -1;
};
TFieldCountCheck CheckFieldCounts(const TTextLines& lines, const TDelimiterChoice& choice);
// The line (from 0) that opens a quoted field that no later line closes,
// the fields separated by delimiter ('\0': a file of one column, whose
// lines are quoted only as wholes); -1 when there is none.
int UnclosedQuoteLine(const TTextLines& lines, char delimiter);
// A record of a file of one column as its field (ReadLineField; the line
// as it stands for a Verbatim file).
TCsvField OneFieldOfRecord(std::string_view record, const TDelimiterChoice& choice, std::string& scratch);
// The warning for a suspect file: names it, says why (how many fields the
// row has more or fewer than the header, and what becomes of them), and
// shows the header's and the row's fields.
std::string FieldCountWarning(const std::string& fileName, const TFieldCountCheck& check, char delimiter);
// The warning for a file whose line (from 0) held more fields than the
// columns the load made (columns), which were left out; fileLines, when
// not 0, is the file's count of lines, which bounded the columns.
std::string ColumnsCutWarning(const std::string& fileName, int line, int columns, int fileLines = 0);

// The detection over lines 0 .. min(count - 1, 50): the counts of commas,
// TABs and words of the first non-blank line are matched against the later
// non-blank lines, the ties between blank and comma or TAB are broken by
// the word count, and the strictly most regular one wins; without a winner
// the delimiter stays `current`. Lines is anything with Count() and
// Line(k) giving a string_view.
//
// headerDelimiters (for a data file: ",\t" for a .csv, "\t" for others)
// name delimiters that a header holding them was written with: the first
// the header holds is chosen unless comma or TAB is strictly the most
// regular, whatever the rows' counts (a header alone, rows that end with a
// delimiter or leave their last fields out, R's rows with row names).
template <class Lines>
TDelimiterChoice ChooseDelimiter(const Lines& lines, char current, std::string_view headerDelimiters = {}) {
  TDelimiterChoice choice;
  choice.Delimiter = current;
  const int n = lines.Count();
  int first = 0;
  while (first < n && IsBlankLine(lines.Line(first))) ++first;
  if (first >= n) return choice;
  choice.Found = true;
  auto count = [](std::string_view s, char c) {
    if (c == ',') return CountCommaFields(s);
    int k = 0;
    for (char x : s) k += x == c;
    return k;
  };
  const std::string_view head = lines.Line(first);
  const int c = count(head, ',');
  const int t = count(head, '\t');
  const int w = WordCount(head);
  int mc = 0, mt = 0, mw = 0;
  // Detection looks at most at the line with index 50 of the list.
  constexpr int LastDetectionLine = 50;
  const int last = std::min(n - 1, LastDetectionLine);
  for (int j = first + 1; j <= last; ++j) {
    const std::string_view line = lines.Line(j);
    if (IsBlankLine(line)) continue;
    if (c > 0 && count(line, ',') == c) ++mc;
    if (t > 0 && count(line, '\t') == t) ++mt;
    if (w > 1 && WordCount(line) == w) ++mw;
  }
  char winner = 0;
  const bool noneRegular = mc == 0 && mt == 0 && mw == 0;
  if (noneRegular) {
    winner = ' ';
  } else {
    // Ties between blank and comma (TAB): the blank wins only when the
    // first line has more words than the comma (TAB) count can explain.
    if (mw == mc && mt < mc) {
      if (w - 1 > c)
        --mc;
      else
        --mw;
    }
    if (mw == mt && mt > mc) {
      if (w - 1 > t)
        --mt;
      else
        --mw;
    }
    if (mc > mt && mc > mw)
      winner = ',';
    else if (mt > mc && mt > mw)
      winner = '\t';
    else if (mw > mc && mw > mt)
      winner = ' ';
  }
  if (winner != ',' && winner != '\t') {
    for (const char d : headerDelimiters)
      if ((d == ',' && c > 0) || (d == '\t' && t > 0)) {
        choice.Delimiter = d;
        return choice;
      }
  }
  if (winner != 0) choice.Delimiter = winner;
  choice.CollapseBlanks = winner == ' ' && !noneRegular;
  return choice;
}

// The choice for a data file: a header of one field makes the file one
// column (OneField); otherwise ChooseDelimiter with the header's delimiter
// preferred (",\t" when commaFile, a .csv, else "\t"); a TAB-separated
// file's quoted fields are unquoted, and a header one field short of its
// first row names the fields after R's row names (RowNames) when any row of
// that length has a value in its last field (a text, or a quoted one such
// as ""). Only where every such row merely ends with a TAB (its last field
// empty and unquoted) are the rows read as ending with a TAB. A file read
// blank-separated whose header starts with a double quote is read with R's
// quoting (QuotedBlanks), and its header one field short names the fields
// after row names too. A file of one column whose header starts with a
// quote and holds a semicolon outside quotes is read a line as it stands
// (Verbatim).
TDelimiterChoice ChooseFileDelimiter(const TTextLines& lines, bool commaFile);
