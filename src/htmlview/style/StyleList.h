#pragma once
// The style sheet of one document: the default rules, the rules of STYLE
// elements and linked sheets, and the link colours of BODY attributes,
// each stored under a selector key; and the cascade that applies them to
// an element when the element parser opens it.
//
// Keys. A simple key is tag, classes, id and pseudo-class in this order,
// lower case: "p", "p.a.b", ".x", "a#top:hover". A contextual key (a rule
// with ancestors) is the subject's key, a blank, one digit (the number of
// ancestor selectors), the rule's sequence number, then the ancestors
// nearest first, separated by blanks; an ancestor that must be the direct
// parent of the selector before it ends in ">": "td 110.tealtable" for
// ".tealtable td", "p 111div>" for "div > p". Special keys: "default"
// (the root properties), "::link", "::visited", "::hover" (the default
// link colours) and "null".
//
// User-interface thread only; one document is styled at a time.
#include <memory>
#include <string>
#include <vector>

#include "StyleProperties.h"

struct TDefaultStyle {
  std::string FontName = "Times New Roman";
  std::string PreFontName = "Courier New";
  double FontSize = 12;  // points
  TColor FontColor = clBlack;
  TColor LinkColor = clBlue;
  TColor VisitedColor = clPurple;
  TColor HoverColor = clBlue;
  bool UnderlineLinks = true;
  uint8_t Charset = 1;
  int MarginWidth = 10;
  int MarginHeight = 5;
};

class TStyleList {
public:
  // HoverLinksOn, when given, is the document's flag that a rule for
  // ":hover" switches on; it must outlive the list.
  explicit TStyleList(bool* hoverLinksOn = nullptr);
  TStyleList(const TStyleList&) = delete;
  TStyleList& operator=(const TStyleList&) = delete;

  int Count() const { return static_cast<int>(Entries.size()); }
  const std::string& Key(int index) const { return Entries.at(index).Key; }
  TProperties& Rule(int index) { return *Entries.at(index).Props; }
  const TProperties& Rule(int index) const { return *Entries.at(index).Props; }
  // The first entry with exactly that key (any letter case), -1 when none.
  int IndexOf(const std::string& key) const;
  // The "default" entry; null before Initialize.
  TProperties* DefProp() const { return Default; }

  // Frees every rule; the sequence starts again at 10.
  void Clear();
  // Adds or changes one property of the rule with that key; names outside
  // the 60 properties are ignored.
  void AddModifyProp(const std::string& selector, const std::string& propName, const std::string& value);
  // Adds an entry (after the entries with an equal key) and sets its
  // PropTag to the key.
  TProperties& AddObject(const std::string& key, std::unique_ptr<TProperties> props);
  TProperties& AddDuplicate(const std::string& key, const TProperties& props);
  // Pseudo is "link", "visited" or "hover".
  void ModifyLinkColor(const std::string& pseudo, TColor color);
  // The decimal text of the sequence number, which then grows by one.
  std::string NextSequence();
  // Clears the list and builds the default sheet; sets the default font
  // size that CSS size keywords refer to.
  void Initialize(const TDefaultStyle& defaults);

  // The cascade for one element, after Inherit: the rules from general to
  // specific, the contextual rules, then StyleProps (the STYLE attribute,
  // may be null). Class is the normalised class list (lower case, sorted,
  // joined by "."). Stack is the parser's property stack; the element's
  // ancestors are the entries below Props on it (all of them when Props
  // is not on it).
  void Combine(TProperties& props, TPropStack& stack, const std::string& tag, const std::string& cls,
               const std::string& id, const std::string& pseudo, const std::string& title,
               TProperties* styleProps);

private:
  struct TEntry {
    std::string Key;
    std::unique_ptr<TProperties> Props;
  };
  std::vector<TEntry> Entries;
  TProperties* Default = nullptr;
  int Sequence = 10;
  bool* HoverLinksOn;

  int LowerBound(const std::string& key) const;
  void MergeKey(TProperties& props, const std::string& key) const;
  void ApplyRules(TProperties& props, const TPropStack& stack, int parentIndex, const std::string& tag,
                  TProperties* styleProps, const std::string& pseudo, const std::string& id,
                  const std::string& cls) const;
  void WalkContextual(TProperties& props, const TPropStack& stack, int parentIndex, const std::string& start,
                      const std::string& tag, const std::string& cls, const std::string& id,
                      const std::string& pseudo) const;

  friend class TProperties;
};

// The link fonts of an A element with HREF at position Index of Stack:
// normal, visited, hovered, hovered and visited, each from the cascade
// with that pseudo-class.
void LinkFontInfo(TProperties& props, TStyleList& styles, TPropStack& stack, int index);
