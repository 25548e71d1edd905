// libFuzzer target for the element parser: any bytes as an HTML document
// (or, by the first byte, as plain text), parsed into a document root and
// laid out at a width the first byte chooses on the fixed-metrics canvas.
// Built with -DQUILL_FUZZ=ON (clang).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ElementParser.h"
#include "SectionList.h"
#include "TestCanvas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TSectionList root;
  root.SetDefaults(TDocumentDefaults());
  THtmlParser parser(root);
  if (control & 1)
    parser.ParsePlainText(text);
  else
    parser.ParseHTML(text);
  TTestCanvas canvas;
  int needed = 0, cursor = 0;
  root.LayoutContent(canvas, 0, 50 + (control >> 1) * 8, 600, 0, needed, cursor);
  return 0;
}
