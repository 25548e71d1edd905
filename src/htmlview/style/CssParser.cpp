/*
 * Reads CSS text character by character and hands each declaration, with shorthands split into
 * single properties, to a style list or a property set. For sheets, TCssReader keeps one current
 * character, CssCh, which each reading method leaves on the first character it has not handled;
 * Next drops comments on the way. Rule collects the selector keys first and then gives every
 * declaration to all of them. STYLE attributes go through a simpler scanner over a string. Both
 * ways meet in GiveProperty, which writes through TTarget and so need not know the destination.
 */
#include "CssParser.h"

#include <algorithm>
#include <vector>

#include "CssText.h"
#include "CssValues.h"
#include "StyleList.h"
#include "TextUtils.h"
#include "UrlHelpers.h"

namespace {

// Shared by all sheets; while it is null, ResolveURL takes file sources unchanged.
TFileNameConverter FileNameConverter = nullptr;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return c == '-' || IsDigit(c) || IsLetter(c); }

// Where a declaration goes: the rules of a selector list, or the
// properties of a STYLE attribute.
struct TTarget {
  // Either Props is set, or both Styles and Selectors are: Set uses the latter two without a test
  // when Props is null. The pointers own nothing, so what they point to must outlive the target.
  TStyleList* Styles = nullptr;
  const std::vector<std::string>* Selectors = nullptr;
  TProperties* Props = nullptr;
  std::string LinkPath;

  void Set(const std::string& name, const std::string& value) const {
    if (Props) {
      Props->AssignStringByName(name, value);
    } else {
      for (const std::string& selector : *Selectors) Styles->AddModifyProp(selector, name, value);
    }
  }
  // An empty LinkPath leaves url() values as written, which is the case for STYLE elements and
  // attributes.
  std::string Resolved(const std::string& value) const {
    return !LinkPath.empty() && css::Contains(value, "url(") ? ResolveURL(value, LinkPath) : value;
  }
};

// Parts of a value: blanks separate them, except inside quotes; a part
// with "/" after its first character is split before the "/". At most
// Max + 1 parts.
std::vector<std::string> SplitValue(const std::string& value, size_t max) {
  std::string v = Trim(value);
  std::string clean;
  for (size_t i = 0; i < v.size(); ++i) {
    // Runs of blanks shrink to one, and blanks after a comma go entirely, so the family list
    // "arial, helvetica" becomes "arial,helvetica" and stays one part.
    if (v[i] == ' ' && (clean.empty() || clean.back() == ' ' || clean.back() == ',')) continue;
    clean += v[i];
  }
  std::vector<std::string> parts;
  std::string part;
  char quote = 0;
  auto flush = [&] {
    if (part.empty()) return;
    // Searching from position 1 leaves a part such as "/14px" whole, while "12px/14px" becomes
    // "12px" and "/14px". The font shorthand knows a line height by that leading "/". No part is
    // ever empty, so callers may read part[0].
    const size_t slash = part.find('/', 1);
    if (slash != std::string::npos) {
      parts.push_back(part.substr(0, slash));
      parts.push_back(part.substr(slash));
    } else {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : clean) {
    if (quote) {
      part += c;
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
      part += c;
    } else if (c == ' ') {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  if (parts.size() > max + 1) parts.resize(max + 1);
  return parts;
}

// Cuts the url(...) parts, or when there is none the rgb(...) parts, out
// of Value.
std::vector<std::string> ExtractFunctions(std::string& value, size_t max) {
  std::vector<std::string> parts;
  while (parts.size() < max + 1) {
    // Each turn looks for url( first, so all url parts are cut before the first rgb part: "rgb(1,
    // 2, 3) url(a.gif)" yields "url(a.gif)", then "rgb(1, 2, 3)". They are cut out before
    // SplitValue runs, which would break them at blanks and slashes. A missing ")" ends the search
    // and leaves the rest in value.
    size_t at = value.find("url(");
    if (at == std::string::npos) at = value.find("rgb(");
    if (at == std::string::npos) break;
    const size_t close = value.find(')', at);
    if (close == std::string::npos) break;
    parts.push_back(value.substr(at, close - at + 1));
    value.erase(at, close - at + 1);
  }
  return parts;
}

bool IsBorderStyleWord(const std::string& s) {
  static const char* words[] = {"none", "solid", "dashed", "dotted", "double", "groove", "inset", "outset", "ridge"};
  return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return s == w; });
}

void FourSides(const TTarget& target, const std::string& prefix, const std::string& suffix, const std::string& value) {
  const std::vector<std::string> p = SplitValue(value, 3);
  if (p.empty()) return;
  const std::string top = p[0];
  // Missing sides are copied from the ones given: "1px 2px 3px" gives top 1px, right 2px, bottom
  // 3px and left 2px, the same as right. An empty value sets nothing.
  const std::string right = p.size() >= 2 ? p[1] : p[0];
  const std::string bottom = p.size() >= 3 ? p[2] : p[0];
  const std::string left = p.size() >= 4 ? p[3] : right;
  target.Set(prefix + "-top" + suffix, top);
  target.Set(prefix + "-right" + suffix, right);
  target.Set(prefix + "-bottom" + suffix, bottom);
  target.Set(prefix + "-left" + suffix, left);
}

void GiveProperty(const TTarget& target, const std::string& name, const std::string& value,
                  const std::string& quotedValue) {
  if (name == "margin" || name == "padding") {
    FourSides(target, name, "", value);
  } else if (name == "border-width" || name == "border-color" || name == "border-style") {
    // The part after "border" becomes the suffix: "border-width" leaves "-width", so the names set
    // are "border-top-width" and so on.
    FourSides(target, "border", name.substr(6), value);
  } else if (name == "border" || name == "border-top" || name == "border-right" || name == "border-bottom" ||
             name == "border-left") {
    std::string rest = value;
    TColor color;
    for (const std::string& f : ExtractFunctions(rest, 9))
      if (ColorFromString(f, true, color)) target.Set(name + "-color", f);
    // Parts are recognised by what they are, not by position: first a colour, then a style word,
    // and whatever is left is taken as a width. For plain "border" the width is set on each side
    // by name, while colour and style go out under "border-color" and "border-style".
    for (const std::string& part : SplitValue(rest, 9)) {
      if (ColorFromString(part, true, color)) {
        target.Set(name + "-color", part);
      } else if (IsBorderStyleWord(part)) {
        target.Set(name + "-style", part);
      } else if (name == "border") {
        for (const char* side : {"top", "right", "bottom", "left"})
          target.Set(std::string("border-") + side + "-width", part);
      } else {
        target.Set(name + "-width", part);
      }
    }
  } else if (name == "font") {
    // Works on the text with its quotes, so that a quoted family name containing blanks stays one
    // part. The tests run from the most specific to the least; a part that matches no keyword and
    // does not begin with a digit is taken as a family.
    for (const std::string& part : SplitValue(quotedValue, 6)) {
      if (part[0] == '/') {
        target.Set("line-height", part.substr(1));
      } else if (part == "italic" || part == "oblique") {
        target.Set("font-style", part);
      } else if (part == "normal" || part == "bolder" || part == "lighter" || part == "bold") {
        target.Set("font-weight", part);
      } else if (part == "small-caps") {
        target.Set("font-variant", part);
      } else if (part == "larger" || part == "smaller" || part == "xx-small" || part == "x-small" ||
                 part == "small" || part == "medium" || part == "large" || part == "x-large" ||
                 part == "xx-large") {
        target.Set("font-size", part);
      } else if (!IsDigit(part[0])) {
        target.Set("font-family", part);
      } else {
        // A bare number of 100 or more is a weight, not a size.
        bool integer = std::all_of(part.begin(), part.end(), IsDigit);
        double number = 0;
        css::TextToNumber(part, number);
        if (!(integer && number >= 100)) target.Set("font-size", part);
      }
    }
  } else if (name == "background") {
    // The functions are taken out first, then words are matched in any order. In "red url(a.gif)
    // no-repeat left top" the image, colour and repeat are recognised, and "left" and "top" remain
    // as the position.
    std::string rest = value;
    TColor color;
    for (const std::string& f : ExtractFunctions(rest, 9)) {
      if (css::StartsWith(f, "rgb(")) target.Set("background-color", f);
      else target.Set("background-image", target.Resolved(f));
    }
    std::vector<std::string> remaining;
    for (const std::string& part : SplitValue(rest, 9)) {
      if (ColorFromString(part, true, color)) {
        target.Set("background-color", part);
      } else if (part == "none") {
        target.Set("background-image", "none");
        target.Set("background-color", "transparent");
      } else if (css::Contains(part, "repeat")) {
        target.Set("background-repeat", part);
      } else if (part == "fixed" || part == "scroll") {
        target.Set("background-attachment", part);
      } else {
        // Unrecognised parts are position candidates; when there are more than two, the last two
        // count.
        remaining.push_back(part);
      }
    }
    if (remaining.size() == 1) target.Set("background-position", remaining[0]);
    else if (remaining.size() >= 2)
      target.Set("background-position", remaining[remaining.size() - 2] + " " + remaining.back());
  } else if (name == "list-style") {
    for (const std::string& part : SplitValue(value, 9)) {
      if (css::Contains(part, "url(")) target.Set("list-style-image", target.Resolved(part));
      else target.Set("list-style-type", part);
    }
  } else {
    // Any other name goes to the target unchecked, with its url() resolved.
    target.Set(name, target.Resolved(value));
  }
}

// The reader of one sheet.
class TCssReader {
public:
  TCssReader(TStyleList& styles, const TCssCharSource& source, bool fromLink, const std::string& linkPath)
      : Styles(styles), Source(source), FromLink(fromLink), LinkPath(linkPath) {}

  // The caller's character is pushed back and read again through Next, so that a "/" there can
  // still open a comment. The blanks and marks skipped before the first rule include the "<!--"
  // that may open a STYLE element.
  char Run(char ch) {
    if (ch == '\r') ch = ' ';
    CssCh = ' ';
    PushBack(ch);
    Next();
    while (IsBlank(CssCh) || CssCh == '!' || CssCh == '-' || CssCh == '<' || CssCh == '>') Next();
    do {
      if (CssCh == '@') {
        AtRule();
      } else if (CssCh == '<') {
        while (!IsBlank(CssCh) && CssCh != 0) Next();
        SkipBlanks();
      } else {
        // Rule moves on by at least one character or stops at "<" or the end, both handled by this
        // loop, so the loop cannot stand still.
        Rule();
      }
      while (IsBlank(CssCh) || CssCh == '-' || CssCh == '>') Next();
    } while (CssCh != 0 && !(CssCh == '<' && !FromLink));
    return static_cast<char>(CssCh >= 'a' && CssCh <= 'z' ? CssCh - 'a' + 'A' : CssCh);
  }

private:
  TStyleList& Styles;
  // Held by reference: the source must live as long as the reader.
  const TCssCharSource& Source;
  bool FromLink;
  std::string LinkPath;
  bool HasPushed = false;
  char Pushed = 0;
  char CssCh = ' ';
  // Once set, Source is not called again and Raw keeps returning 0.
  bool AtEnd = false;

  // There is room for one character only; a second push before the next Raw would overwrite the
  // first.
  void PushBack(char c) {
    HasPushed = true;
    Pushed = c;
  }

  char Raw() {
    if (HasPushed) {
      HasPushed = false;
      return Pushed;
    }
    if (AtEnd) return 0;
    const char c = Source();
    if (c == 0) AtEnd = true;
    return c;
  }

  void Next() {
    for (;;) {
      char c = Raw();
      if (c == '\r') c = ' ';
      if (c == '/') {
        const char d = Raw();
        if (d == '*') {
          // A comment, up to and including "*/" (or to the end or a "<").
          char prev = 0;
          for (;;) {
            const char e = Raw();
            if (e == 0 || e == '<' || (prev == '*' && e == '/')) break;
            prev = e;
          }
          continue;
        }
        PushBack(d);
      }
      CssCh = c;
      return;
    }
  }

  void SkipBlanks() {
    while (IsBlank(CssCh)) Next();
  }

  // "<" stops every reading loop, in linked sheets too; Run then decides whether to go on.
  bool StopChar() const { return CssCh == 0 || CssCh == '<'; }

  // Without a block, as in "@import ...;", the text is passed over up to the ";". A block is read
  // as ordinary rules when the text before it contains "screen", and is skipped otherwise.
  void AtRule() {
    std::string text;
    Next();
    while (!StopChar() && CssCh != ';' && CssCh != '{') {
      text += CssCh;
      Next();
    }
    if (CssCh == ';') {
      Next();
      return;
    }
    if (CssCh != '{') return;
    if (css::Contains(css::LowerCase(text), "screen")) {
      Next();
      for (;;) {
        SkipBlanks();
        if (StopChar() || CssCh == '}') break;
        Rule();
      }
    } else {
      // CssCh is still on the opening "{", so depth becomes 1 in the first turn. Nested rules
      // raise it to 2 and back, and only the matching "}" brings it to 0.
      int depth = 0;
      while (!StopChar()) {
        if (CssCh == '{') ++depth;
        else if (CssCh == '}' && --depth == 0) break;
        Next();
      }
    }
    if (CssCh == '}') Next();
  }

  void Rule() {
    std::vector<std::string> selectors;
    ReadSelectors(selectors);
    if (CssCh == '{') ReadDeclarations(selectors);  // a rule without "{" adds nothing
  }

  void ReadSelectors(std::vector<std::string>& selectors) {
    do {
      if (CssCh == ',') Next();
      SkipBlanks();
      std::string text;
      bool sort = false;
      int marks = 0;
      while (IsBlank(CssCh) || CssCh == '#' || CssCh == '*' || CssCh == '-' || CssCh == '.' || IsDigit(CssCh) ||
             CssCh == ':' || CssCh == '>' || IsLetter(CssCh) || CssCh == '_') {
        char c = CssCh == '*' ? ' ' : CssCh;
        // marks counts ".", "#" and ":" within one simple selector. From two on their order can
        // vary, so the key needs sorting: "a.x:hover" does, "ul.x li.y" does not, as a blank or
        // ">" starts the count again.
        if (IsBlank(c) || c == '>') marks = 0;
        else if (c == '.' || c == '#' || c == ':') sort = sort || ++marks >= 2;
        text += IsBlank(c) ? ' ' : c;
        Next();
      }
      text = Trim(css::LowerCase(text));
      // Empty text, as after a trailing comma, adds no selector.
      if (!text.empty()) selectors.push_back(SelectorKey(text, sort));
    } while (CssCh == ',');
    while (!StopChar() && CssCh != '{') Next();
  }

  std::string SelectorKey(std::string text, bool sort) {
    while (!text.empty() && text.front() == '>') text.erase(0, 1);
    while (!text.empty() && text.back() == '>') text.pop_back();
    std::string spaced;
    for (char c : text) {
      // The marker is attached to the parent on its left and followed by one blank: "div > p" and
      // "div>p" both become "div> p".
      if (c == '>') {
        while (!spaced.empty() && spaced.back() == ' ') spaced.pop_back();
        spaced += "> ";
      } else if (c == ' ' && (spaced.empty() || spaced.back() == ' ')) {
        continue;
      } else {
        spaced += c;
      }
    }
    spaced = Trim(spaced);
    // A selector without ancestors is its own key and takes no sequence number.
    if (spaced.find(' ') == std::string::npos) return sort ? CanonicalSelector(spaced) : spaced;
    std::string key;
    int blanks = 0;
    size_t from = 0;
    while (from < spaced.size()) {
      size_t blank = spaced.find(' ', from);
      if (blank == std::string::npos) blank = spaced.size();
      else ++blanks;
      const std::string simple = spaced.substr(from, blank - from);
      // Each simple selector is put in front of the earlier ones, so the key begins with the
      // element the rule applies to, then its nearest ancestor.
      key = (sort ? CanonicalSelector(simple) : simple) + " " + key;
      from = blank + 1;
    }
    key = Trim(key);
    const size_t first = key.find(' ');
    // The number of ancestors, held to one digit, and the sequence go in after the first blank.
    // "ul li.x" becomes "li.x 1", then the sequence, then "ul".
    key.insert(first + 1, std::to_string(std::min(blanks, 9)) + Styles.NextSequence());
    return key;
  }

  // Entered with CssCh on "{" and left after the "}", or on the "<" or end that cut the block
  // short.
  void ReadDeclarations(const std::vector<std::string>& selectors) {
    TTarget target{&Styles, &selectors, nullptr, LinkPath};
    Next();
    for (;;) {
      SkipBlanks();
      std::string name;
      while (IsNameChar(CssCh)) {
        name += CssCh;
        Next();
      }
      name = Trim(css::LowerCase(name));
      SkipBlanks();
      if (CssCh == ':' || CssCh == '=') {
        Next();
        std::string raw;
        while (!StopChar() && CssCh != ';' && CssCh != '}') {
          raw += CssCh;
          Next();
        }
        raw = Trim(css::LowerCase(raw));
        // Without selectors the declarations are still read, so that the reader gets past the
        // block, but they go nowhere.
        if (!name.empty() && !selectors.empty()) GiveProperty(target, name, css::Unquote(raw), raw);
      }
      SkipBlanks();
      if (CssCh == ';') Next();
      while (!StopChar() && CssCh != '-' && !IsDigit(CssCh) && !IsLetter(CssCh) && CssCh != '}') Next();
      // The skip before this stops only at a character that can begin a name, at "}" or at a stop,
      // so every turn consumes something and broken text cannot hang the loop.
      if (StopChar() || CssCh == '}') break;
    }
    if (CssCh == '}') Next();
  }
};

}  // namespace

void ParseStyleSheet(TStyleList& styles, char& ch, const TCssCharSource& nextChar, bool fromLink,
                     const std::string& linkPath) {
  TCssReader reader(styles, nextChar, fromLink, linkPath);
  ch = reader.Run(ch);
}

void ParseStyleSheetText(TStyleList& styles, const std::string& text, const std::string& linkPath) {
  size_t at = 0;
  // The blank serves as a harmless first character, since this caller has read nothing yet.
  char ch = ' ';
  ParseStyleSheet(styles, ch, [&]() -> char { return at < text.size() ? text[at++] : '\0'; }, true, linkPath);
}

void ParseInlineStyle(const std::string& text, TProperties& props) {
  const std::string t = css::LowerCase(text);
  TTarget target{nullptr, nullptr, &props, ""};
  size_t i = 0;
  // Gives '\0' past the end, so the loops that test for blanks and name characters stop there
  // without a bounds check.
  auto at = [&](size_t k) -> char { return k < t.size() ? (t[k] == '\r' ? ' ' : t[k]) : '\0'; };
  while (i < t.size()) {
    const size_t start = i;
    while (IsBlank(at(i))) ++i;
    std::string name;
    while (IsNameChar(at(i))) name += t[i++];
    name = Trim(name);
    while (IsBlank(at(i))) ++i;
    // A name without ":" or "=" is dropped and reading resumes at the next name character: "color
    // red" sets nothing.
    if (at(i) == ':' || at(i) == '=') {
      ++i;
      std::string raw;
      while (i < t.size() && t[i] != ';') raw += at(i++);
      raw = Trim(raw);
      if (!name.empty()) GiveProperty(target, name, css::Unquote(raw), raw);
    }
    while (IsBlank(at(i))) ++i;
    if (at(i) == ';') ++i;
    while (i < t.size() && !IsNameChar(t[i])) ++i;
    if (i == start) ++i;  // nothing read: pass the character over
  }
}

// Brings equivalent spellings to one key: "li.b.a:hover#x" becomes "li.a.b#x:hover". Expects
// lower-case text, as a run of name characters takes in only a to z.
std::string CanonicalSelector(const std::string& text) {
  // Kinds in the order the cascade looks keys up: tag, classes, id,
  // pseudo-class; the child marker stays last so the relation survives.
  std::vector<std::pair<int, std::string>> items;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i + 1;
    const auto runsOn = [&](char c) { return c == '-' || c == '_' || IsDigit(c) || (c >= 'a' && c <= 'z'); };
    if (text[i] != '>')
      while (j < text.size() && runsOn(text[j])) ++j;
    const std::string item = text.substr(i, j - i);
    const int kind = item[0] == '.' ? 1 : item[0] == '#' ? 2 : item[0] == ':' ? 3 : item[0] == '>' ? 4 : 0;
    items.emplace_back(kind, item);
    i = j;
  }
  // Pairs compare by kind, then by text, which puts classes in alphabetical order.
  std::stable_sort(items.begin(), items.end());
  std::string result;
  for (const auto& item : items) result += item.second;
  return result;
}

std::string ResolveURL(const std::string& value, const std::string& linkPath) {
  std::string s = css::UrlInside(value);
  if (css::Contains(linkPath, "://")) {
    if (!IsAbsoluteURL(s)) s = JoinURL(linkPath, s);
  } else {
    // Conversion comes before the test for an absolute name, so the test judges the converted
    // name.
    if (FileNameConverter) s = FileNameConverter(s);
    // A drive, a network path or (here) an absolute POSIX path stays.
    const bool absolute = (s.size() >= 2 && s[1] == ':') || css::StartsWith(s, "\\\\") || css::StartsWith(s, "/");
    // The path is put in front as it is and must end with its separator: "css/" and "a.gif" give
    // "css/a.gif".
    if (!absolute) s = linkPath + s;
  }
  return "url(" + s + ")";
}

// Affects only values resolved afterwards; a null converter turns conversion off.
void SetCssFileNameConverter(TFileNameConverter converter) { FileNameConverter = converter; }
