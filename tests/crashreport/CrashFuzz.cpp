// libFuzzer targets of the crash reporter's readers (one binary per
// target, chosen by CRASH_FUZZ_TARGET): the option stream in every layout,
// the log with its field routines and XML copy, Base64 and inflation, and
// the debug-information readers: map files, TD32 and compact binary data,
// a module's own debug data, the embedded-data frames and ELF sections;
// the instruction-length decoder.
#include <unistd.h>

#include <algorithm>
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
#include "report/CompactDebugInfo.h"
#include "report/DisAsm.h"
#include "report/ElfSections.h"
#include "report/EmbeddedData.h"
#include "report/InstructionLength.h"
#include "report/MapDebugInfo.h"
#include "report/OwnDebugData.h"
#include "report/TD32DebugInfo.h"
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

std::string Text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

[[maybe_unused]] void FuzzMap(const uint8_t* data, size_t size) {
  const auto scanner = TDLMapScanner::FromText(Text(data, size));
  for (uint32_t offset : {0u, 1u, 0x10u, 0x20u, 0x100u, 0x1000u, 0xFFFFFFFFu}) {
    uint32_t out = 0;
    scanner->ModuleNameOf(offset);
    scanner->LineNumberOf(offset, out);
    scanner->ProcedureNameOf(offset, out);
    scanner->SourceNameOf(offset);
  }
}

[[maybe_unused]] void FuzzTD32(const uint8_t* data, size_t size) {
  TDLTD32InfoScanner scanner(Text(data, size));
  if (!scanner.IsValid()) return;
  for (uint32_t offset : {0u, 0x100u, 0x110u, 0x145u, 0xFFFFFFFFu}) {
    uint32_t out = 0;
    scanner.ModuleNameOf(offset);
    scanner.LineNumberOf(offset, out);
    scanner.ProcedureNameOf(offset, out);
    scanner.SourceNameOf(offset);
  }
}

[[maybe_unused]] void FuzzCompact(const uint8_t* data, size_t size) {
  std::string bytes = Text(data, size);
  if (bytes.size() >= 34) bytes[33] = 0;  // past the checksum, to the tables
  TDLBinDebugScanner scanner(bytes);
  if (!scanner.IsValid()) return;
  for (uint32_t offset : {0u, 5u, 0x25u, 0x90u, 0x210u, 0xFFFFFFFFu}) {
    uint32_t out = 0;
    scanner.UnitNameOf(offset);
    scanner.LineNumberOf(offset, out);
    scanner.ProcedureNameOf(offset, out);
    scanner.SourceNameOf(offset);
  }
}

[[maybe_unused]] void FuzzOwnData(const uint8_t* data, size_t size) {
  if (size < 3) return;
  static const uint16_t Versions[] = {404, 420, 423, 499, 500, 502, 6104};
  const uint16_t version = Versions[data[0] % 7];
  const bool readable = data[1] & 1;
  for (uint32_t offset : {0u, 0x100u, 0x150u, 0x184u, 0x1D0u, 0x405u}) {
    TOwnLocation location;
    LocateInDebugData(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2), version, 0x10000, readable, "",
                      0x10000 + 4096 + offset, location);
  }
}

[[maybe_unused]] void FuzzEmbedded(const uint8_t* data, size_t size) {
  const std::string bytes = Text(data, size);
  TEmbeddedData read;
  ParseEmbeddedSection(bytes, false, read);
  ParseEmbeddedSection(bytes, true, read);
  ParseAppendedBlock(bytes, read);
  std::string_view section;
  FindElfSection(bytes, ".dldata", section);
  FindElfSection(bytes, "DLDEBUG", section);
}

// An instruction is at most 15 bytes long, and each position of the code
// inputs is decoded on its own: a longer input finds nothing that its first
// 4 KiB cannot, it only costs time (a 64 KiB text took seconds, near the
// per-input limit of a short fuzz run).
constexpr size_t MaxCodeInput = 4096;

// Lengths never pass the bytes given, in either mode.
[[maybe_unused]] void FuzzLength(const uint8_t* data, size_t size) {
  size = std::min(size, MaxCodeInput);
  for (TCpuMode mode : {TCpuMode::Bits32, TCpuMode::Bits64}) {
    for (size_t at = 0; at < size;) {
      const TInstructionLength i = InstructionLength(data + at, size - at, mode);
      if (i.Length == 0 || (i.Recognised && i.Length > size - at) || i.Length > 15) __builtin_trap();
      at += i.Recognised ? i.Length : 1;
    }
    RoutineSize(data, size, mode);
  }
}

// The listing: every length stays within the bytes given (and 15), every
// text is made, in both modes, with call-backs that rewrite operands.
[[maybe_unused]] void FuzzDisAsm(const uint8_t* data, size_t size) {
  size = std::min(size, MaxCodeInput);
  for (TCpuMode mode : {TCpuMode::Bits32, TCpuMode::Bits64}) {
    TDisAsm disasm(mode);
    disasm.OnJumpTarget = disasm.OnCallTarget = [](void*, uintptr_t, uintptr_t, std::string& text) { text += "^%c#Ev@c2"; };
    disasm.OnAddress = [](void*, uintptr_t, uintptr_t, std::string& text) { text = std::string(300, '%'); };
    disasm.OnImmediate = [](void*, uintptr_t, int, std::string& text, bool) { text += "%s"; };
    for (size_t at = 0; at < size;) {
      size_t length = 0;
      std::string text;
      disasm.Disassemble(data + at, size - at, 0x401000 + at, length, text);
      if (length == 0 || length > size - at || length > 15 || text.empty()) __builtin_trap();
      at += length;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CRASH_FUZZ_TARGET(data, size);
  return 0;
}
