// libFuzzer target for the tokenizer: any bytes, in any of the code pages
// the viewer reads, through every reader. Built with -DQUILL_FUZZ=ON (clang).
#include <cstddef>
#include <cstdint>
#include <string>

#include "HtmlReader.h"
#include "NameList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int codePages[] = {1252, CP_UTF8, 932, 936, 949, 950, 1251, 28592, 12345};
  const uint8_t control = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TIDNameList names(nullptr);
  THtmlReader reader;
  reader.CodePage = codePages[control % std::size(codePages)];
  reader.NameTable = &names;
  if (control & 0x10)
    reader.OnInclude = [](const std::string&, const std::vector<std::string>&, std::string& out) { out = "<b>&amp;i</b>"; };
  try {
    reader.Begin(text);
    // Every symbol takes at least one character (a control character two
    // symbols): a reader that stops advancing is a fault.
    size_t guard = 0;
    for (;; ++guard) {
      if (guard > 4 * size + 16) __builtin_trap();
      // Now and then a raw-text reader, as the element parser switches to one.
      if (control & 0x20 && reader.Sym == sym::Script)
        reader.ReadScriptToken();
      else if (control & 0x40 && reader.Sym == sym::TextArea)
        reader.ReadTextAreaToken();
      else
        reader.NextSymbol();
      if (reader.Sym == sym::Eof && reader.Ch == 0) break;
      for (int i = 0; i < reader.Attributes.Count(); ++i) (void)reader.Attributes[i].Number;
      (void)WideToUtf8(reader.TextToken.WideText());
    }
  } catch (const EParseError&) {
  }
  return 0;
}
