#pragma once
// A module's own debug data, carried in its embedded data: unit records
// (a source file's code range with its first line) whose line data is a
// run of flag-byte entries stepping line and code offset, some starting a
// procedure with its enciphered name.
//
// Layout: [4-byte length X, X bytes] for data versions 405 to 499 only;
// unit count U; U records of name, first line (signed), code start (from
// base + 4096), code size, record length (bytes of line data after it),
// line data. Every read is bounds-checked: damaged data finds nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace crashreport {

// Writes the records (the post-link tool's side). Names are enciphered
// under the pass phrase's key, so set no other key meanwhile.
class TOwnDebugDataWriter {
public:
  explicit TOwnDebugDataWriter(std::string passPhrase) : PassPhrase(std::move(passPhrase)) {}
  void BeginUnit(const std::string& name, int32_t firstLine, uint32_t codeStart, uint32_t codeSize);
  // One span: the line moves by lineStep and the code by codeStep; a
  // procedure ("Class.Method" or "Function") may start there. Steps beyond
  // one entry's reach are split over several.
  void AddEntry(int lineStep, uint32_t codeStep, const std::string* procedure = nullptr);
  void EndUnit();
  // Unit count and records.
  std::string Data() const;
  static std::string EncodeName(const std::string& name, const std::string& passPhrase);

private:
  void AddSingle(int lineStep, uint32_t codeStep, const std::string* procedure);
  std::string PassPhrase;
  std::string Units, Current;
  uint32_t Count = 0;
};

struct TOwnLocation {
  std::string Unit, Class, Procedure;
  int Line = 0;
  int LineOffset = 0;
  uintptr_t ProcedureStart = 0;  // 0 when no procedure was found
};

// The unit source extension: units named without one get it.
constexpr char UnitSourceExtension[] = ".cpp";

// Locates address in data of a module based at base. Names decipher under
// passPhrase when readable, else they read "?" and their Base64 text.
// firstBytes tells whether a procedure starts with a framed prologue or a
// push of the frame register (its first line then stays as recorded).
bool LocateInDebugData(std::string_view data, uint16_t version, uintptr_t base, bool readable, const std::string& passPhrase,
                       uintptr_t address, TOwnLocation& location, bool (*isFramed)(uintptr_t start) = nullptr);

}  // namespace crashreport
