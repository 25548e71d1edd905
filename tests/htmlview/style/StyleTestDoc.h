#pragma once
// A document's style sheet and property stack, driven the way the element
// parser drives them: the default sheet, the page's sheet, and elements
// opened (inherit, then cascade) and closed.
#include <cstdio>
#include <memory>
#include <string>

#include "CssParser.h"
#include "StyleList.h"

struct TStyleTestDoc {
  bool HoverLinksOn = false;
  TStyleList Styles{&HoverLinksOn};
  TPropStack Stack;

  explicit TStyleTestDoc(const std::string& css = "", TDefaultStyle defaults = {}) {
    Styles.Initialize(defaults);
    auto root = std::make_unique<TProperties>();
    root->InitFromDefault(*Styles.DefProp());
    Stack.Add(std::move(root));
    if (!css.empty()) ParseStyleSheetText(Styles, css, "");
  }

  // Opens an element; Style is the text of its STYLE attribute.
  TProperties& Push(const std::string& tag, const std::string& cls = "", const std::string& id = "",
                    const std::string& pseudo = "", const std::string& style = "") {
    TProperties* styleProps = nullptr;
    if (!style.empty()) {
      InlineStyles.push_back(std::make_unique<TProperties>());
      styleProps = InlineStyles.back().get();
      ParseInlineStyle(style, *styleProps);
    }
    auto p = std::make_unique<TProperties>();
    p->Inherit(tag, Stack.Top());
    TProperties& added = Stack.Add(std::move(p));
    Styles.Combine(added, Stack, tag, cls, id, pseudo, "", styleProps);
    return added;
  }

  void Pop() { Stack.Delete(Stack.Last()); }

  std::vector<std::unique_ptr<TProperties>> InlineStyles;
};

inline std::string ColorText(TColor c) {
  if (c == clNone) return "none";
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

// The computed font and colours of an element, one line.
inline std::string FontDump(TProperties& p) {
  const ThtFontInfo f = p.GetFontInfo();
  char size[32];
  std::snprintf(size, sizeof size, "%g", f.iSize);
  std::string style;
  if (f.iStyle & fsBold) style += "b";
  if (f.iStyle & fsItalic) style += "i";
  if (f.iStyle & fsUnderline) style += "u";
  if (f.iStyle & fsStrikeOut) style += "s";
  return f.iName + " " + size + "pt" + (style.empty() ? "" : " " + style) + " color=" + ColorText(f.iColor) +
         " bg=" + ColorText(p.GetBackgroundColor());
}
