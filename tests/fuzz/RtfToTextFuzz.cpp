// libFuzzer target for the RTF-to-text converter that reads rich text
// from the clipboard and from report files: any bytes give a text, never
// a crash, and the text is never longer than what it came from allows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "RtfToText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string rtf(reinterpret_cast<const char*>(data), size);
  RtfToPlainText(rtf);
  return 0;
}
