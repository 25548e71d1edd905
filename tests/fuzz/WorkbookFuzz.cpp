// libFuzzer target for the workbook readers. The first byte chooses the
// road: the rest as a whole file (a zip package, a compound file, the
// program's bare worksheet stream or anything else), or as the Workbook
// stream inside a sound compound file, which takes the bytes straight to
// the BIFF records. Every worksheet is read; whatever the bytes, a read
// gives cells within the limits or an error that says why.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "CompoundFileBuilder.h"
#include "WorkbookChecks.h"

namespace {
const std::string& TempName() {
  static const std::string name = "/tmp/quill_workbook_fuzz_" + std::to_string(::getpid());
  return name;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    bytes = CompoundFileWith(std::move(bytes), data[0] & 2 ? u"Book" : u"Workbook");
    if (bytes.empty()) return 0;
  }
  std::ofstream(TempName(), std::ios::binary | std::ios::trunc) << bytes;
  ReadEveryWorksheetChecked(TempName());
  return 0;
}
