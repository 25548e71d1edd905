#include "delivery/XmlBuilder.h"

namespace crashreport {
namespace {

constexpr char32_t FirstEscapedCode = 127;
constexpr int MinReferenceDigits = 3;

// The code point at text[i] and its length; an invalid sequence is its
// first byte alone.
char32_t NextCodePoint(std::string_view text, size_t i, size_t& length) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  length = 1;
  if (b0 < 0x80) return b0;
  const size_t need = b0 >= 0xF0 && b0 < 0xF5 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
  if (need == 0 || i + need > text.size()) return b0;
  char32_t c = b0 & (0xFF >> (need + 1));
  for (size_t k = 1; k < need; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return b0;
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if ((need == 3 && c < 0x800) || (need == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
    return b0;
  length = need;
  return c;
}

}  // namespace

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length;
    const char32_t c = NextCodePoint(text, i, length);
    const bool reference = c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '&' || c == '\'' || c == '<' ||
                           c == '>' || c >= FirstEscapedCode;
    if (c < 32 && !reference) {
      out += ' ';
    } else if (reference) {
      std::string digits = std::to_string(static_cast<unsigned long>(c));
      if (digits.size() < MinReferenceDigits) digits.insert(0, MinReferenceDigits - digits.size(), '0');
      out += "&#" + digits + ";";
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

TXMLItem* TXMLItems::Add(const std::string& name) {
  List.push_back(std::make_unique<TXMLItem>(name));
  return List.back().get();
}

TXMLItem* TXMLItem::AddChild(const std::string& name) {
  TXMLItem* child = Children.Add(name);
  child->Parent = this;
  return child;
}

void TXMLItem::AddAttribute(const std::string& name, std::string_view value) {
  Attributes += " " + name + "=\"" + XmlEscape(value) + "\"";
}

std::string TXMLItem::AsText() {
  std::string text = Indent + "<" + Name + Attributes;
  if (Children.Count() == 0) return text + "/>\r\n";
  text += ">\r\n";
  for (int i = 0; i < Children.Count(); ++i) {
    TXMLItem* child = Children.Items(i);
    child->Indent = Indent + "  ";
    text += child->AsText();
  }
  return text + Indent + "</" + Name + ">\r\n";
}

}  // namespace crashreport
