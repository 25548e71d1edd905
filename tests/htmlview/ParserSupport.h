#pragma once
// Parsing HTML into a document root for tests, and an outline of the tree
// the parse built: one line per section, blocks with their tag and class
// and their content indented below them, text sections with their text.
#include <memory>
#include <stdexcept>
#include <string>

#include "Blocks.h"
#include "BodyBlocks.h"
#include "CodePages.h"
#include "ElementParser.h"
#include "PreSections.h"
#include "SectionList.h"
#include "TextSection.h"

struct TParsedDocument {
  TSectionList Root;
  std::unique_ptr<THtmlParser> Parser;

  explicit TParsedDocument(const std::string& html, bool plainText = false, const TParseEvents& events = {}) {
    Root.SetDefaults(TDocumentDefaults());
    Parser = std::make_unique<THtmlParser>(Root);
    if (plainText)
      Parser->ParsePlainText(html);
    else
      Parser->ParseHTML(html, events);
  }
};

// Text of a section: line breaks as "/", no-break spaces as "_", images
// and controls as "#".
inline std::string SectionText(const TSection& s) {
  std::string out;
  for (char16_t c : s.Text) {
    if (c == BreakChar)
      out += "/";
    else if (c == 0xA0)
      out += "_";
    else if (c == ImageChar || c == ControlChar)
      out += "#";
    else
      out += WideToUtf8(std::u16string(1, c));
  }
  return out;
}

inline std::string Outline(const TCellBasic& cell, int depth = 0) {
  std::string out;
  const std::string indent(2 * depth, ' ');
  for (const auto& s : cell.Sections) {
    out += indent;
    if (auto* pre = dynamic_cast<const TPreFormated*>(s.get())) {
      out += "pre \"" + SectionText(*pre) + "\"\n";
    } else if (auto* text = dynamic_cast<const TSection*>(s.get())) {
      out += "\"" + SectionText(*text) + "\"\n";
    } else if (dynamic_cast<const TPage*>(s.get())) {
      out += "page\n";
    } else if (auto* block = dynamic_cast<const TBlock*>(s.get())) {
      std::string tag = dynamic_cast<const TBodyBlock*>(block) ? "body" : block->TagAndClass;
      if (!tag.empty() && tag.back() == '.') tag.pop_back();
      out += tag + "\n" + Outline(*block->ContentCell, depth + 1);
    } else {
      out += "section\n";
    }
  }
  return out;
}

// The first text section of the document, depth first through blocks.
inline const TSection* FindFirstText(const TCellBasic& cell) {
  for (const auto& s : cell.Sections) {
    if (auto* t = dynamic_cast<const TSection*>(s.get())) return t;
    if (auto* b = dynamic_cast<const TBlock*>(s.get()))
      if (const TSection* t = FindFirstText(*b->ContentCell)) return t;
  }
  return nullptr;
}

inline const TSection& FirstText(const TCellBasic& cell) {
  if (const TSection* t = FindFirstText(cell)) return *t;
  throw std::runtime_error("no text section");
}
