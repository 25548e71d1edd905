/*
 * Keeps style rules sorted by selector text and merges those that fit an element into its
 * properties. Initialize fills the list from the embedded default sheet, and AddModifyProp changes
 * or adds single properties. Combine finds the element's place on the stack and calls ApplyRules,
 * which merges exact keys through MergeKey, then contextual ones through WalkContextual, then the
 * element's own style. For a link, LinkFontInfo calls Combine again on temporary stack entries to
 * get the fonts of its other states.
 */
#include "StyleList.h"

#include <algorithm>
#include <sstream>

#include "CssText.h"
#include "CssValues.h"
#include "ScreenInfo.h"
#include "StringList.h"
#include "TextUtils.h"

// The default sheet's text, embedded at build time (DefaultSheet.txt).
extern const char* const DefaultSheetText;

namespace {

// One simple selector of a contextual key.
struct TSimpleSelector {
  std::string Tag, ID, Pseudo;
  std::vector<std::string> Classes;
  std::string ClassText;  // the classes joined by "." as written
  bool ChildOf = false;   // the selector before this one is its direct child
};

// Cuts parts off from the right, so the order of the steps matters: "a.x.y#top:hover" gives Pseudo
// "hover", then ID "top", then ClassText "x.y" with Classes x and y, and Tag "a" remains.
TSimpleSelector SplitSelector(std::string text) {
  TSimpleSelector s;
  if (!text.empty() && text.back() == '>') {
    s.ChildOf = true;
    text.pop_back();
  }
  size_t p = text.find(':');
  if (p != std::string::npos) {
    s.Pseudo = text.substr(p + 1);
    text.erase(p);
  }
  p = text.find('#');
  if (p != std::string::npos) {
    s.ID = text.substr(p + 1);
    text.erase(p);
  }
  p = text.find('.');
  if (p != std::string::npos) {
    s.ClassText = text.substr(p + 1);
    text.erase(p);
    std::string rest = s.ClassText;
    size_t from = 0;
    while (from <= rest.size()) {
      size_t dot = rest.find('.', from);
      if (dot == std::string::npos) dot = rest.size();
      if (dot > from) s.Classes.push_back(rest.substr(from, dot - from));
      from = dot + 1;
    }
  }
  s.Tag = text;
  return s;
}

// Compares whole names between dots, so "note" is found in "big.note" but not in "footnote".
bool HasClass(const std::string& classList, const std::string& cls) {
  size_t from = 0;
  while (from <= classList.size()) {
    size_t dot = classList.find('.', from);
    if (dot == std::string::npos) dot = classList.size();
    if (classList.compare(from, dot - from, cls) == 0 && dot - from == cls.size()) return true;
    from = dot + 1;
  }
  return false;
}

bool StartsWithText(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && CompareText(text.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace

TStyleList::TStyleList(bool* hoverLinksOn) : HoverLinksOn(hoverLinksOn) {}

// Index of the first entry not less than key, or Count() when there is none. It relies on Entries
// being in CompareText order, which AddObject keeps.
int TStyleList::LowerBound(const std::string& key) const {
  const auto it = std::lower_bound(Entries.begin(), Entries.end(), key,
                                   [](const TEntry& e, const std::string& k) { return CompareText(e.Key, k) < 0; });
  return static_cast<int>(it - Entries.begin());
}

int TStyleList::IndexOf(const std::string& key) const {
  const int i = LowerBound(key);
  return i < Count() && CompareText(Entries[i].Key, key) == 0 ? i : -1;
}

void TStyleList::Clear() {
  Entries.clear();
  // Default points to properties owned by an entry, which the line above has destroyed.
  Default = nullptr;
  Sequence = 10;
}

// upper_bound puts a new entry behind those with an equal key, so duplicates stay in order of
// arrival and MergeKey applies them in that order. The returned reference is to the object behind
// the unique_ptr and survives later insertions, but not Clear.
TProperties& TStyleList::AddObject(const std::string& key, std::unique_ptr<TProperties> props) {
  props->PropTag = key;
  const auto it = std::upper_bound(Entries.begin(), Entries.end(), key,
                                   [](const std::string& k, const TEntry& e) { return CompareText(k, e.Key) < 0; });
  return *Entries.insert(it, TEntry{key, std::move(props)})->Props;
}

TProperties& TStyleList::AddDuplicate(const std::string& key, const TProperties& props) {
  auto copy = std::make_unique<TProperties>();
  copy->Copy(props);
  copy->DefFontName = props.DefFontName;
  copy->Charset = props.Charset;
  return AddObject(key, std::move(copy));
}

std::string TStyleList::NextSequence() { return std::to_string(Sequence++); }

void TStyleList::ModifyLinkColor(const std::string& pseudo, TColor color) {
  const int i = IndexOf("::" + pseudo);
  if (i >= 0) Entries[i].Props->Props[piColor] = color;
}

void TStyleList::AddModifyProp(const std::string& selector, const std::string& propName, const std::string& value) {
  const int index = PropertyIndex(propName);
  if (index < 0) return;
  int at = IndexOf(selector);
  TProperties& rule = at >= 0 ? *Entries[at].Props : AddObject(selector, std::make_unique<TProperties>());
  if (index == piColor) {
    TColor color;
    if (ColorFromString(value, false, color)) {
      rule.Props[piColor] = color;
      // A ":link" colour also overwrites the colours of "::hover" and "::visited" where those
      // rules exist, and a ":visited" colour overwrites "::hover", so the order of calls decides
      // which colour stays.
      if (selector == ":link") {
        ModifyLinkColor("hover", color);
        ModifyLinkColor("visited", color);
      } else if (selector == ":visited") {
        ModifyLinkColor("hover", color);
      }
    }
  } else {
    rule.AssignString(index, value);
  }
  if (css::Contains(selector, ":hover") && HoverLinksOn) *HoverLinksOn = true;
  // Repeats the change on "::link", which ApplyRules merges for links. That selector is not "a",
  // so the recursion goes one level deep.
  if (selector == "a") AddModifyProp("::link", propName, value);
}

// Reads the sheet line by line as key, property and value. A leading "#" marks a comment, so a key
// that begins with "#" or contains blanks must stand in double quotes. Text values need quotes
// too, as other unknown text ends in the number branch and becomes 0.
void TStyleList::Initialize(const TDefaultStyle& d) {
  SetDefaultFontSize(d.FontSize);
  Clear();
  std::istringstream lines(DefaultSheetText);
  std::string line;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::string key;
    size_t pos;
    if (line[0] == '"') {
      pos = line.find('"', 1);
      key = line.substr(1, pos - 1);
      ++pos;
    } else {
      pos = line.find(' ');
      key = line.substr(0, pos);
    }
    std::string rest = pos == std::string::npos ? std::string() : Trim(line.substr(pos));
    if (key == "copy" || key == "empty") {
      std::istringstream words(rest);
      std::string source, name;
      words >> source;
      if (key == "empty") {
        AddObject(source, std::make_unique<TProperties>());
        continue;
      }
      const int from = IndexOf(source);
      // The source is looked up again for each name, because inserting a copy may have moved it.
      while (words >> name)
        if (from >= 0) AddDuplicate(name, *Entries[IndexOf(source)].Props);
      continue;
    }
    const size_t blank = rest.find(' ');
    const std::string prop = rest.substr(0, blank);
    const std::string text = blank == std::string::npos ? std::string() : Trim(rest.substr(blank + 1));
    TPropValue value;
    if (!text.empty() && text[0] == '"') {
      value = text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
    } else if (text == "$FontName") {
      value = d.FontName;
    } else if (text == "$PreFontName") {
      value = d.PreFontName;
    } else if (text == "$FontColor") {
      value = d.FontColor;
    } else if (text == "$LinkColor") {
      value = WithPaletteFlag(d.LinkColor);
    } else if (text == "$VisitedColor") {
      value = WithPaletteFlag(d.VisitedColor);
    } else if (text == "$HoverColor") {
      value = WithPaletteFlag(d.HoverColor);
    } else if (text == "$LinkDecoration") {
      value = std::string(d.UnderlineLinks ? "underline" : "none");
    } else if (text == "$MarginWidth") {
      value = int32_t{d.MarginWidth};
    } else if (text == "$MarginHeight") {
      value = int32_t{d.MarginHeight};
    } else if (text == "$ParagraphSpace") {
      value = ParagraphSpace;
    } else if (css::StartsWith(text, "$Size")) {
      // "$Size", "$Size*N/D" or "$Size/D*N", computed in the order written.
      double size = d.FontSize;
      // With 12 points "$Size*3/2" runs 12 * 3 = 36, then 36 / 2 = 18. Each round removes at least
      // the operator, so the loop ends.
      std::string ops = text.substr(5);
      while (!ops.empty()) {
        const char op = ops[0];
        double number = 0;
        const size_t taken = css::ReadDecimal(std::string_view(ops).substr(1), number);
        size = op == '*' ? size * number : size / number;
        ops.erase(0, 1 + taken);
      }
      value = size;
    } else {
      double number = 0;
      css::TextToNumber(text, number);
      value = static_cast<int32_t>(number);
    }
    const int index = PropertyIndex(prop);
    if (index < 0) continue;
    int at = IndexOf(key);
    TProperties& rule = at >= 0 ? *Entries[at].Props : AddObject(key, std::make_unique<TProperties>());
    rule.Props[index] = value;
  }
  // Looked up after all insertions. Default does not own the entry, and it stays null when the
  // sheet has no "default" key.
  const int def = IndexOf("default");
  if (def >= 0) {
    Default = Entries[def].Props.get();
    Default->DefFontName = d.FontName;
    Default->Charset = d.Charset;
  }
}

void TStyleList::MergeKey(TProperties& props, const std::string& key) const {
  for (int i = LowerBound(key); i < Count() && CompareText(Entries[i].Key, key) == 0; ++i)
    props.Merge(*Entries[i].Props);
}

// Handles keys that name the subject first and then its ancestors from the inside out: "em p> div"
// fits an em whose parent is a p with a div somewhere above. start only chooses the stretch of
// sorted entries to look at. The key is lower-cased and compared exactly, so the element's own
// names must be lower-case to match.
void TStyleList::WalkContextual(TProperties& props, const TPropStack& stack, int parentIndex,
                                const std::string& start, const std::string& tag, const std::string& cls,
                                const std::string& id, const std::string& pseudo) const {
  for (int i = LowerBound(start); i < Count() && StartsWithText(Entries[i].Key, start); ++i) {
    const std::string key = css::LowerCase(Entries[i].Key);
    std::vector<TSimpleSelector> sels;
    size_t from = 0;
    while (from < key.size() && sels.size() < 10) {
      size_t blank = key.find(' ', from);
      if (blank == std::string::npos) blank = key.size();
      std::string part = key.substr(from, blank - from);
      // Digits in front of the second selector are no part of its name: "em 10p" reads as em
      // inside p.
      if (sels.size() == 1) part.erase(0, part.find_first_not_of("0123456789") == std::string::npos
                                              ? part.size()
                                              : part.find_first_not_of("0123456789"));
      if (!part.empty() || sels.empty()) sels.push_back(SplitSelector(part));
      from = blank + 1;
    }
    const TSimpleSelector& subject = sels[0];
    // One agreement of the three is enough, and two empty values agree. The first entry where none
    // does ends the walk.
    const bool related = subject.Tag == tag || subject.ClassText == cls || subject.Pseudo == pseudo;
    if (!related) break;
    if (sels.size() < 2) continue;
    // A part the subject leaves out accepts any element, but its classes must equal the whole of
    // cls. A subject without a pseudo-class also applies for "link", but not for "hover" or
    // "visited".
    const bool subjectMatches = (subject.Tag.empty() || subject.Tag == tag) &&
                                (subject.ClassText.empty() || subject.ClassText == cls) &&
                                (subject.ID.empty() || subject.ID == id) &&
                                (subject.Pseudo == pseudo || (subject.Pseudo.empty() && pseudo == "link"));
    if (!subjectMatches) continue;
    size_t k = 1;
    // Each selector takes the nearest ancestor that matches, and the next one is sought above it;
    // index 0 is not tested. A ChildOf selector must match the very next entry, while others may
    // try further up.
    for (int j = parentIndex; j >= 1 && k < sels.size(); --j) {
      const TSimpleSelector& s = sels[k];
      const TProperties& a = stack[j];
      bool match = (s.Tag.empty() || s.Tag == a.PropTag) && (s.ID.empty() || s.ID == a.PropID) &&
                   (s.Pseudo.empty() || s.Pseudo == a.PropPseudo);
      for (const std::string& c : s.Classes) match = match && HasClass(a.PropClass, c);
      if (match) {
        if (++k == sels.size()) props.Merge(*Entries[i].Props);
      } else if (s.ChildOf) {
        break;
      }
    }
  }
}

// The order of the merges is the cascade, so moving a line changes which rule comes last. For tag
// "a", class "x" and pseudo "link" the first keys are "::link", "a", ":link", ".x", "a.x" and
// "a:link".
void TStyleList::ApplyRules(TProperties& props, const TPropStack& stack, int parentIndex, const std::string& tag,
                            TProperties* styleProps, const std::string& pseudo, const std::string& id,
                            const std::string& cls) const {
  // Read before the merges can replace it, as relative sizes are taken from the size props holds
  // on entry. A missing, textual or non-positive size gives way to the default font size.
  const double* inherited = std::get_if<double>(&props.Props[piFontSize]);
  const double parentSize = inherited && *inherited > 0 ? *inherited : DefaultFontSize();
  // For hover and visited, LinkFontInfo lets the entry inherit from the link, so plain tag and
  // class rules are not merged again.
  const bool general = pseudo.empty() || (pseudo != "hover" && pseudo != "visited");
  if (tag == "a" && !pseudo.empty()) MergeKey(props, "::" + pseudo);
  if (general) MergeKey(props, tag);
  if (!pseudo.empty()) MergeKey(props, ":" + pseudo);
  if (general && !cls.empty()) {
    MergeKey(props, "." + cls);
    MergeKey(props, tag + "." + cls);
  }
  if (!pseudo.empty()) MergeKey(props, tag + ":" + pseudo);
  if (!cls.empty() && !pseudo.empty()) {
    MergeKey(props, "." + cls + ":" + pseudo);
    MergeKey(props, tag + "." + cls + ":" + pseudo);
  }
  if (!id.empty()) {
    MergeKey(props, "#" + id);
    MergeKey(props, tag + "#" + id);
    if (!cls.empty()) MergeKey(props, "." + cls + "#" + id);
    if (!pseudo.empty()) {
      MergeKey(props, "#" + id + ":" + pseudo);
      MergeKey(props, tag + "#" + id + ":" + pseudo);
    }
    if (!cls.empty()) {
      MergeKey(props, tag + "." + cls + "#" + id);
      if (!pseudo.empty()) {
        MergeKey(props, "." + cls + "#" + id + ":" + pseudo);
        MergeKey(props, tag + "." + cls + "#" + id + ":" + pseudo);
      }
    }
  }
  WalkContextual(props, stack, parentIndex, tag, tag, cls, id, pseudo);
  // Without a class or pseudo-class the walks below could match nothing
  // (a subject with a class or pseudo-class needs the element's).
  if (!cls.empty()) WalkContextual(props, stack, parentIndex, "." + cls, tag, cls, id, pseudo);
  if (!pseudo.empty()) WalkContextual(props, stack, parentIndex, ":" + pseudo, tag, cls, id, pseudo);
  if (styleProps) props.Merge(*styleProps);
  // A merged rule may leave the size as text: "150%" with a parent size of 12 becomes the double
  // 18. Sizes that are already numbers stay.
  if (const std::string* size = std::get_if<std::string>(&props.Props[piFontSize]))
    props.Props[piFontSize] = FontSizeConv(*size, parentSize);
}

void TStyleList::Combine(TProperties& props, TPropStack& stack, const std::string& tag, const std::string& cls,
                         const std::string& id, const std::string& pseudo, const std::string& title,
                         TProperties* styleProps) {
  const int index = stack.IndexOf(props);
  // When props is on the stack its parent is the entry below it; otherwise the top of the stack
  // is.
  const int parentIndex = index >= 0 ? index - 1 : stack.Last();
  const std::string c = Trim(cls);
  // For "x.y" the rules of x, of y and of the joined "x.y" are applied in turn, the last so that
  // keys naming both classes match. styleProps is held back until the last single class, so that
  // it follows the rules of the earlier ones.
  if (c.find('.') != std::string::npos) {
    std::vector<std::string> classes;
    size_t from = 0;
    while (from <= c.size()) {
      size_t dot = c.find('.', from);
      if (dot == std::string::npos) dot = c.size();
      classes.push_back(c.substr(from, dot - from));
      from = dot + 1;
    }
    for (size_t k = 0; k + 1 < classes.size(); ++k)
      ApplyRules(props, stack, parentIndex, tag, nullptr, pseudo, id, classes[k]);
    ApplyRules(props, stack, parentIndex, tag, styleProps, pseudo, id, classes.back());
    ApplyRules(props, stack, parentIndex, tag, styleProps, pseudo, id, c);
  } else {
    ApplyRules(props, stack, parentIndex, tag, styleProps, pseudo, id, c);
  }
  // Set before LinkFontInfo runs, which reads them to style the link's other states.
  // WalkContextual also matches descendants against them.
  props.PropTag = tag;
  props.PropClass = cls;
  props.PropID = id;
  props.PropPseudo = pseudo;
  props.PropStyle = styleProps;
  if (!title.empty()) props.PropTitle = title;
  // LinkFontInfo calls Combine with "visited" and "hover" only, so this branch is not entered
  // again from there.
  if (pseudo == "link") {
    if (!props.LinkFonts) props.LinkFonts = std::make_unique<TFontInfoArray>();
    LinkFontInfo(props, *this, stack, index >= 0 ? index : stack.Last());
    props.HasLinkFonts = true;
  }
}

// Fonts 1 and 3 come from a chain of link, visited and hover, while font 2 puts hover straight on
// the link. index is the link's place on the stack; the temporary entries go right above it and
// are removed before the return.
void LinkFontInfo(TProperties& props, TStyleList& styles, TPropStack& stack, int index) {
  if (!props.LinkFonts) props.LinkFonts = std::make_unique<TFontInfoArray>();
  auto& fonts = props.LinkFonts->Ar;
  props.SetFontBG();
  fonts[0] = props.GetFontInfo();
  // A temporary entry above the link, inheriting from Parent, styled with
  // the link's own selectors under another pseudo-class.
  auto styled = [&](int at, const TProperties& parent, const std::string& pseudo) -> TProperties& {
    // Inserted before Combine is called, which looks p up on the stack and takes the entry below
    // it as the parent.
    TProperties& p = stack.Insert(at, std::make_unique<TProperties>());
    p.Inherit(props.PropTag, parent);
    styles.Combine(p, stack, props.PropTag, props.PropClass, props.PropID, pseudo, props.PropTitle, props.PropStyle);
    p.SetFontBG();
    return p;
  };
  const TProperties& visited = styled(index + 1, props, "visited");
  fonts[1] = visited.GetFontInfo();
  const TProperties& visitedHover = styled(index + 2, visited, "hover");
  fonts[3] = visitedHover.GetFontInfo();
  // The upper entry goes first, while both indices still hold. The fonts were read beforehand, as
  // visited and visitedHover must not be used once their entries are deleted.
  stack.Delete(index + 2);
  stack.Delete(index + 1);
  const TProperties& hover = styled(index + 1, props, "hover");
  fonts[2] = hover.GetFontInfo();
  stack.Delete(index + 1);
}
