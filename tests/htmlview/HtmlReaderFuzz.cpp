// libFuzzer target for the tokenizer: any bytes, in any of the code pages
// the viewer reads, through every reader, with a host that answers include
// directives (see Answer). Built with -DQUILL_FUZZ=ON (clang).
#include <cstddef>
#include <cstdint>
#include <string>

#include "HtmlReader.h"
#include "NameList.h"

namespace {

// What the host answers a directive with, by its command's first letter:
// "a" the input's first KB, whose directives are answered in turn (to
// MaxIncludeDepth; only the first 64 of a parse, so a few directives do
// not multiply into the whole cap); "c" MaxIncludedBytes of tags that start
// with a directive "c", which then is a comment (the target stops soon
// after: the rest only repeats); anything else a short text with a
// directive, a reference, a script, a comment and a zero byte.
constexpr char Short[] = "<b>&amp;i<!--#b x=\"1\"--></b><script>a<b</script><!-- c -->\0z";

constexpr int MaxEchoes = 64;
constexpr size_t EchoedInput = 1024;

void Answer(const std::string& input, const std::string& command, int& echoes, std::string& text) {
  static const std::string large = [] {
    std::string tags = "<b>x</b> ";
    while (tags.size() < THtmlReader::MaxIncludedBytes) tags += tags;
    return "<!--#c-->" + tags;
  }();
  const char first = command.empty() ? 0 : static_cast<char>(command[0] | 0x20);
  if (first == 'a') {
    if (++echoes <= MaxEchoes) text = input.substr(0, EchoedInput);
  } else if (first == 'c') {
    text = large;
  } else {
    text.assign(Short, sizeof Short - 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int codePages[] = {1252, CP_UTF8, 932, 936, 949, 950, 1251, 28592, 12345};
  const uint8_t control = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t answered = 0;  // bytes the host handed over
  int echoes = 0;
  TIDNameList names(nullptr);
  THtmlReader reader;
  reader.CodePage = codePages[control % std::size(codePages)];
  reader.NameTable = &names;
  if (control & 0x10)
    reader.OnInclude = [&text, &answered, &echoes](const std::string& command, const std::vector<std::string>&,
                                                   std::string& out) {
      Answer(text, command, echoes, out);
      answered += out.size();
    };
  try {
    reader.Begin(text);
    // Every symbol takes at least one character of the input or of an
    // answer (a control character two symbols): a reader that stops
    // advancing is a fault.
    size_t guard = 0, afterCap = 0;
    for (;; ++guard) {
      if (guard > 4 * (size + answered) + 16) __builtin_trap();
      if (answered >= THtmlReader::MaxIncludedBytes && ++afterCap > 64) break;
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
