// libFuzzer target for the element parser: any bytes as an HTML document
// (or, by the first byte, as plain text), parsed into a document root and
// laid out at a width the first byte chooses on the fixed-metrics canvas,
// then painted at its top and halfway down, with the form controls on a
// fake host (the second byte's low bit: submit the first form; its next
// bit: a host takes OBJECT elements as panels; its high bit, which text
// rarely sets: a text of at most 64 bytes is repeated to 48 KB, so a few
// tags nest past the parser's deepest level and lay out the rest there,
// in well under the fuzz run's timeout even with the sanitizers), and
// printed once through a print copy. Inputs up to 4 KB;
// tests/fuzz/dict/ElementParserFuzz.dict gives scripts/fuzz the words of
// block, list and table markup and of large spans.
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
  THtmlParser parser(root);
  if (control & 1)
    parser.ParsePlainText(text);
  else
    parser.ParseHTML(text);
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
