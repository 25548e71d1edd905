// libFuzzer target for the element parser: any bytes as an HTML document
// (or, by the first byte, as plain text), parsed into a document root and
// laid out at a width the first byte chooses on the fixed-metrics canvas,
// then painted at its top and halfway down, with the form controls on a
// fake host (the second byte's low bit: submit the first form; its next
// bit: a host takes OBJECT elements as panels; its high bit, which text
// rarely sets: a text of at most 64 bytes is repeated to 48 KB, so a few
// tags nest past the parser's deepest level and lay out the rest there,
// in well under the fuzz run's timeout even with the sanitizers), and
// printed once through a print copy. Every parse event has a host that
// answers (see Events). Inputs up to 4 KB;
// tests/fuzz/dict/ElementParserFuzz.dict gives scripts/fuzz the words of
// block, list and table markup, of large spans and of what the events see.
// Built with -DQUILL_FUZZ=ON (clang).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ElementParser.h"
#include "FormSupport.h"
#include "SectionList.h"
#include "TestCanvas.h"

// Longer documents only repeat what shorter ones reach, at a cost that
// grows with their length; scripts/fuzz runs with -max_len at this too.
constexpr size_t MaxInput = 4096;
constexpr size_t RepeatedUnit = 64, RepeatedInput = 48 * 1024;

namespace {

// What a host answers an include directive with, besides the input: a
// directive of its own (so answers nest to the reader's depth limit), a
// linked sheet, a script, a refresh, a sound, an object, a link and a zero
// byte.
const std::string& FixedAnswer() {
  static const std::string answer = std::string(
      "<p>in<!--#include file=\"again\"--><link rel=stylesheet href=\"s.css\"><script language=x>if (a<b) x();"
      "</script><meta http-equiv=refresh content=\"1; url=n.htm\"><bgsound src=s.wav loop=2>"
      "<object data=p><param name=a value=1></object><a href=\"#x\">x</a>\0<pre>p<object></object>\rq</pre>");
  return answer;
}

// The first answers a parse gets: 16 reach the depth limit through a
// directive in each answer, and the parse stays small.
constexpr int MaxAnswers = 16;
// The part of the input an include directive may be answered with: all
// the answers together are no longer than an input (tables nested in the
// answers lay their content out again at every level).
constexpr size_t EchoedInput = 256;

// A host for every parse event. Include directives whose command has an
// odd length get the start of the input (whose directives nest in turn),
// the others FixedAnswer; linked sheets come from the host (never from a
// file) with a rule that names the sheet; script text goes to the host.
TParseEvents Events(const std::string& input, int& answers) {
  TParseEvents events;
  events.OnSoundRequest = [](const std::string&, int, bool) {};
  events.OnMeta = [](const std::string&, const std::string&, const std::string&) {};
  events.OnLink = [](const std::string&, const std::string&, const std::string&) {};
  events.OnInclude = [&input, &answers](const std::string& command, const std::vector<std::string>&,
                                        std::string& text) {
    if (++answers > MaxAnswers) return;
    text = command.size() % 2 ? input.substr(0, EchoedInput) : FixedAnswer();
  };
  events.OnStreamRequest = [](const std::string& src, std::string& data) {
    data = "p { color: red; background: url(" + src + ") } td.x { padding: 2px 4px }";
    return src.size() % 3 != 0;  // now and then the host has none
  };
  events.OnExpandName = [](const std::string& name) { return "http://host/dir/" + name; };
  events.ExpandSourceName = [](const std::string& name) { return "/nowhere/" + name; };
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > MaxInput) return 0;
  const uint8_t control = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (size > 1 && (data[1] & 0x80) && !text.empty() && text.size() <= RepeatedUnit) {
    const std::string unit = text;
    while (text.size() < RepeatedInput) text += unit;
  }
  // One document for every input, cleared between them as the viewer
  // clears its own before each load: making one costs more than a parse.
  static TSectionList root;
  static TFakeHost host;
  root.Clear();
  host.Made.clear();
  root.ControlHost = &host;
  root.SubmitRoute = [](const std::string&, const std::string&, const std::string&, const std::string&,
                        const std::vector<std::string>&) {};
  root.SetDefaults(TDocumentDefaults());
  const bool wantObjects = size > 1 && (data[1] & 2);
  root.ObjectTag = [wantObjects](TPanelWindow&, const std::vector<std::string>&, const std::vector<std::string>&,
                                 bool& wantPanel) { wantPanel = wantObjects; };
  root.ScriptEvent = [](const std::string&, const std::string&, const std::string&) {};
  THtmlParser parser(root);
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  int answers = 0;
  if (control & 1)
    parser.ParsePlainText(text);
  else
    parser.ParseHTML(text, Events(input, answers));
  TTestCanvas canvas;
  int needed = 0, cursor = 0;
  const int width = 50 + (control >> 1) * 8;
  const int height = root.LayoutContent(canvas, 0, width, 600, 0, needed, cursor);
  root.PaintContent(canvas, Rect(0, 0, width, 600), width, 0, 0, 0, 0);
  root.SetTopOffset(height / 2);
  root.PaintContent(canvas, Rect(0, 0, width, 600), width, 0, 0, 0, 0);
  {
    auto copy = TSectionList::CreateCopy(root);
    copy->Printing = true;
    copy->LayoutContent(canvas, 0, width, 600, 0, needed, cursor);
    copy->PaintContent(canvas, Rect(0, 0, width, 600), width, 0, 0, 0, 0);
  }
  if (size > 1 && (data[1] & 1) && !root.Forms.empty()) {
    root.Forms.front()->SubmitForm(nullptr);
    root.Forms.front()->ResetForm();
    root.RestoreFormStates(root.SaveFormStates());
  }
  return 0;
}
