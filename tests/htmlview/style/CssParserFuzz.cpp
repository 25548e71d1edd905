// libFuzzer target: any bytes as a style sheet (linked and in a STYLE
// element) and as a STYLE attribute, then the cascade for a few elements.
// The parser must neither crash nor hang on any input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CssParser.h"
#include "StyleList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TStyleList styles;
  styles.Initialize({});
  ParseStyleSheetText(styles, text, "http://host/css/");
  size_t at = 0;
  char ch = ' ';
  ParseStyleSheet(styles, ch, [&]() -> char { return at < text.size() ? text[at++] : '\0'; }, false, "");

  TProperties inlineStyle;
  ParseInlineStyle(text, inlineStyle);
  TPropStack stack;
  auto root = std::make_unique<TProperties>();
  root->InitFromDefault(*styles.DefProp());
  stack.Add(std::move(root));
  for (const char* tag : {"div", "p", "a", "td"}) {
    auto p = std::make_unique<TProperties>();
    p->Inherit(tag, stack.Top());
    TProperties& added = stack.Add(std::move(p));
    styles.Combine(added, stack, tag, "x.y", "main", tag[0] == 'a' ? "link" : "", "", &inlineStyle);
    TBoxProps box;
    added.GetBoxProps(box);
    TBoxValues values{};
    int autos = 0;
    GetBoxValues(box, 500, 400, 16, 8, values, autos);
    added.GetFont();
  }
  return 0;
}
