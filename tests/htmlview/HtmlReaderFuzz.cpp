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
// "a" the input's first KB, whose directives are answered in turn; "c" a
// few KB of tags that open with a directive "c", so the answers nest to
// MaxIncludeDepth; anything else a short text with a directive, a
// reference, a script, a comment and a zero byte. Only the first 64
// directives of a parse are answered (the rest get nothing), so a run
// reads at most a quarter of a MB of answers: the reader's cap on the
// bytes spliced (MaxIncludedBytes, 64 MB) has a unit test of its own, and
// reaching it at every run would leave the fuzzer a few runs a second.
constexpr char Short[] = "<b>&amp;i<!--#b x=\"1\"--></b><script>a<b</script><!-- c -->\0z";

constexpr int MaxAnswers = 64;
constexpr size_t EchoedInput = 1024;
constexpr size_t LargeAnswer = 4096;

void Answer(const std::string& input, const std::string& command, int& answers, std::string& text) {
  static const std::string large = [] {
    std::string tags = "<!--#c-->";
    while (tags.size() + 9 <= LargeAnswer) tags += "<b>x</b> ";
    return tags;
  }();
  if (++answers > MaxAnswers) return;
  const char first = command.empty() ? 0 : static_cast<char>(command[0] | 0x20);
  if (first == 'a')
    text = input.substr(0, EchoedInput);
  else if (first == 'c')
    text = large;
  else
    text.assign(Short, sizeof Short - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int codePages[] = {1252, CP_UTF8, 932, 936, 949, 950, 1251, 28592, 12345};
  const uint8_t control = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t answered = 0;  // bytes the host handed over
  int answers = 0;
  TIDNameList names(nullptr);
  THtmlReader reader;
  reader.CodePage = codePages[control % std::size(codePages)];
  reader.NameTable = &names;
  if (control & 0x10)
    reader.OnInclude = [&text, &answered, &answers](const std::string& command, const std::vector<std::string>&,
                                                    std::string& out) {
      Answer(text, command, answers, out);
      answered += out.size();
    };
  try {
    reader.Begin(text);
    // Every symbol takes at least one character of the input or of an
    // answer (a control character two symbols): a reader that stops
    // advancing is a fault.
    for (size_t guard = 0;; ++guard) {
      if (guard > 4 * (size + answered) + 16) __builtin_trap();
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
