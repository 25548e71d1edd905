// libFuzzer target: formula texts through the parser (compile, then a few
// evaluations), and the same bytes as a polyline through the clipping.
// Errors the parser reports by exception are expected; crashes, sanitizer
// reports and hangs are not.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Clipping.h"
#include "DrawMessages.h"
#include "ExprParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TParser parser;
  try {
    parser.SetExpression(text);
    for (double x : {-2.5, 0.0, 1.0, 1e300}) {
      parser.X = x;
      try {
        (void)parser.Value();
      } catch (const EMathError&) {
      }
    }
  } catch (const EQuillError&) {
  }

  std::vector<TPoint> points;
  for (size_t i = 0; i + 8 <= size; i += 8) {
    int32_t x, y;
    std::memcpy(&x, data + i, 4);
    std::memcpy(&y, data + i + 4, 4);
    // Pixel coordinates from the graph's transforms stay within 1e9.
    points.push_back({x % 1000000000, y % 1000000000});
  }
  TDrawMessageScope quiet;  // the "please report" warnings go nowhere
  ClipPolyline(TRect{41, 101, 740, 500}, points);
  return 0;
}
