#pragma once
// What a tag carries to the objects it creates (its attributes), what a link
// carries to the text and images inside it (TUrlTarget), the collectors of
// selected text, and client-side image maps.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CodePages.h"
#include "HtmlSymbols.h"

class TProperties;

struct TAttribute {
  THtmlSymbol Symbol = sym::OtherAttribute;
  std::string Name;    // as written
  int Number = 0;      // the value read as a number
  std::string Value;   // bytes in CodePage
  int CodePage = 0;
};

class TAttributeList {
public:
  // Turns a STYLE attribute's text into properties; installed by the style
  // sheets (without one, GetStyle answers null).
  using TInlineStyleParser = std::function<std::shared_ptr<TProperties>(const std::string& styleText)>;
  static void SetInlineStyleParser(TInlineStyleParser parser);

  void Add(TAttribute attribute) { Items.push_back(std::move(attribute)); }
  int Count() const { return static_cast<int>(Items.size()); }
  const TAttribute& operator[](int i) const { return Items[i]; }
  // The first attribute of the symbol, or null.
  const TAttribute* Find(THtmlSymbol symbol) const;
  // One "name=value" line per attribute.
  std::vector<std::string> AsNameValueList() const;
  // The CLASS value trimmed and lower-cased; several names come in
  // alphabetical order joined by "." ("b a" and "a b" both give "a.b").
  std::string GetClass() const;
  // The ID value lower-cased (cached); empty without ID.
  std::string GetID();
  std::string GetTitle() const;
  // The properties of the STYLE attribute, made anew at each call and owned
  // by the list until the next call or Clear; null without STYLE.
  TProperties* GetStyle();
  void Clear();

private:
  std::vector<TAttribute> Items;
  std::string CachedID;
  std::shared_ptr<TProperties> Style;
};

class TUrlTarget {
public:
  std::string Url;
  std::string Target;
  int ID = 0;             // the link's number
  std::string Attributes; // the A element's attributes, "name=value" CR LF each
  int Start = -1;         // first and last character position of the link text
  int Last = -1;
  int TabIndex = 0;

  // Sets URL and target, numbers the link (links count up from 0 through the
  // run of the program) and records its attributes.
  void Assign(const std::string& url, const std::string& target, int start,
              const TAttributeList* attributes);
  void Copy(const TUrlTarget& source) { *this = source; }
  void Clear() { *this = TUrlTarget(); }
  // Sets the last position here and on every target of the same link at the
  // end of the given list (the link targets of the text runs made so far,
  // walked from the end until one belongs to another link).
  void SetLast(const std::vector<TUrlTarget*>& runTargets, int last);
};

// Counts the characters of a selection...
class SelTextCount {
public:
  virtual ~SelTextCount() = default;
  virtual void AddText(const char16_t* chars, int count);
  void AddTextCR(const char16_t* chars, int count);
  virtual int Terminate() { return Length; }

protected:
  int Length = 0;
};

// ...or copies them into the caller's buffer of capacity characters, always
// leaving room for the terminating zero.
class SelTextBuf : public SelTextCount {
public:
  SelTextBuf(char16_t* buffer, int capacity) : Buffer(buffer), Capacity(capacity) {}
  void AddText(const char16_t* chars, int count) override;
  int Terminate() override;

private:
  char16_t* Buffer;
  int Capacity;
};

// A client-side image map: areas tried in the order they were added.
class TMapItem {
public:
  std::string MapName;
  // Adds one AREA element; ignored after 1,000 areas or without enough
  // coordinates for its shape.
  void AddArea(const TAttributeList& attributes);
  // The link of the first area holding (x, y); false when that area has no
  // link or no area holds the point. target is new and the caller's.
  bool HitTest(int x, int y, std::unique_ptr<TUrlTarget>& target, std::string& title) const;
  int AreaCount() const { return static_cast<int>(Areas.size()); }

private:
  enum class TShape { Rect, Circle, Poly };
  struct TArea {
    std::string Href, Target, Title;
    TShape Shape = TShape::Rect;
    std::vector<int> Coords;
    bool Contains(int x, int y) const;
  };
  std::vector<TArea> Areas;
};
