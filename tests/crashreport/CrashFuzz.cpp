// libFuzzer targets of the crash reporter's readers (one binary per
// target, chosen by CRASH_FUZZ_TARGET): the option stream in every layout,
// the log with its field routines and XML copy, Base64 and inflation.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "Exceptions.h"
#include "Streams.h"
#include "delivery/Base64.h"
#include "delivery/Encrypt.h"
#include "delivery/LogFile.h"
#include "delivery/Zip.h"
#include "ui/ModuleOptions.h"

using namespace crashreport;

namespace {

[[maybe_unused]] void FuzzOptions(const uint8_t* data, size_t size) {
  static const int Layouts[] = {400, 401, 403, 420, 421, 422, 449, 450, 499, 500, 550, 5999, 6000, 6104};
  if (size == 0) return;
  const int version = Layouts[data[0] % (sizeof Layouts / sizeof Layouts[0])];
  TDeroroModuleOptions options("");
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  try {
    options.LoadFromStream(stream, version);
    TMemoryStream out;
    options.SaveToStream(out);
  } catch (const EStreamError&) {
  }
}

[[maybe_unused]] void FuzzLog(const uint8_t* data, size_t size) {
  static const std::string file = "/tmp/quill_fuzz_log_" + std::to_string(::getpid()) + ".dlf";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));
  TLogFile log(file, true);
  if (size % 2) {
    log.PassPhrase = "fuzz";
    SetCipherKey("fuzz");
  }
  for (int i = 0; i < log.ReportCount(); ++i) {
    log.ReadField("2.7", i);
    log.ReadField("1.10", i);
    log.ReplaceField("2.8", "2", i, "Count");
    log.ReplaceField("3.4", "x", i, "Label");
    log.ReportAsXml(i);
  }
  log.FindReport({"2.7", "2.6"}, {"ABCD", "two\r\nlines: x"});
}

[[maybe_unused]] void FuzzBase64(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string bytes = Base64Decode(text);
  DecryptBuffer(bytes.data(), bytes.data(), bytes.size());
  if (Base64Decode(Base64Encode(text)) != text) __builtin_trap();
}

[[maybe_unused]] void FuzzInflate(const uint8_t* data, size_t size) {
  try {
    InflateBuffer(data, size);
  } catch (const EZLibError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CRASH_FUZZ_TARGET(data, size);
  return 0;
}
