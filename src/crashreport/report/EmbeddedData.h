#pragma once
// The reporter's data embedded in a module file: the ELF section ".dldata"
// (not loaded, so no code or data address moves) or a block appended to
// the file. Both carry the data version, the build date, the module's
// option stream and its own debug data.
//
// Section: signature, version (2), build date (8), leak options and the
// main-module flag (versions 6000 on), tag table length and bytes, the
// zlib option stream's length and bytes, the enciphered signature (4),
// then zlib data holding the debug data's length and bytes.
// Appended block: version (2), build date (8), option stream, debug data
// length and bytes, then the block's length (4) and the signature (4).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace crashreport {

struct TDeroroModuleInfo;

constexpr uint16_t ReporterDataVersion = 6104;
// Leak options a debug build carries: the default set plus the report.
constexpr uint8_t DebugLeakOptions = 0x1F;

struct TEmbeddedData {
  uint16_t Version = 0;  // as mapped: 600..602 read as 6000..6002
  double BuildDate = 0;
  uint8_t LeakOptions = 0, UseMainLeakOptions = 0;
  std::string Options;              // the option stream
  std::string EncipheredSignature;  // 4 bytes, empty in the appended form
  std::string DebugData;
  bool HasDebugData = false;
};

// The section form. With refreshing set the debug data stays unread (as
// while the modules list is refreshed). False for damaged data.
bool ParseEmbeddedSection(std::string_view data, bool refreshing, TEmbeddedData& out);
// The appended form at the end of file.
bool ParseAppendedBlock(std::string_view file, TEmbeddedData& out);
// The version word as stored, 0 without embedded data.
uint16_t ReadEmbeddedDataVersion(const std::string& fileName);

std::string BuildEmbeddedSection(const TEmbeddedData& data, const std::string& passPhrase);
std::string BuildAppendedBlock(const TEmbeddedData& data);

// The file's version and description, which the post-link tool writes
// beside the data as the section ".dlversion" (not loaded): the version
// text, a zero byte, the description, a zero byte. The version is
// "major.minor.release.build", empty for "0.0.0.0".
constexpr char VersionSectionName[] = ".dlversion";
std::string BuildVersionSection(const std::string& version, const std::string& description);
// False when the file carries no such section (the texts are left alone).
bool ReadVersionSection(const std::string& fileName, std::string& version, std::string& description);
// The same from a file already open for reading.
bool ReadVersionSectionOf(int fd, std::string& version, std::string& description);
// "3.31" gives "3.31.0.0": one to four numbers from 0 to 65535 joined by
// dots; false for anything else.
bool NormaliseFileVersion(const std::string& text, std::string& version);

// Asked for the pass phrase of a module's protected part (default: none).
using TPasswordRequest = std::function<std::string(const std::string& modulePath)>;
void SetPasswordRequest(TPasswordRequest request);

// Loads the module's embedded data into its record: version, build date,
// options, DataPassword, DataReadable and OwnDebugData. False when the
// module carries none or it is damaged (the record is left as it was).
bool LoadEmbeddedData(TDeroroModuleInfo& record, bool refreshing);

}  // namespace crashreport
