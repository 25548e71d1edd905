#pragma once
// A small element tree that writes indented XML: one element per line, two
// blanks per level, attributes escaped, no declaration. Lines end in CR-LF.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace crashreport {

// Attribute values: <, >, &, ", ', TAB, LF, CR and every character from 127
// on become "&#NNN;" (at least three decimal digits, by code point; a byte
// that starts no valid UTF-8 sequence counts as the character of its
// value); other control characters, which XML 1.0 cannot hold even as
// references, become blanks.
std::string XmlEscape(std::string_view text);

class TXMLItem;

// Owns its elements.
class TXMLItems {
public:
  TXMLItem* Add(const std::string& name);
  TXMLItem* Items(int index) const { return List.at(static_cast<size_t>(index)).get(); }
  int Count() const { return static_cast<int>(List.size()); }

private:
  std::vector<std::unique_ptr<TXMLItem>> List;
};

class TXMLItem {
public:
  explicit TXMLItem(std::string name) : Name(std::move(name)) {}
  TXMLItem* AddChild(const std::string& name);
  void AddAttribute(const std::string& name, std::string_view value);
  // The element and its descendants; children sit two blanks deeper.
  std::string AsText();

  std::string Name;
  std::string Attributes;
  std::string Indent;
  TXMLItems Children;
  TXMLItem* Parent = nullptr;
};

}  // namespace crashreport
