/*
 * Reads and writes the options and debug data that a module carries, either in an ELF section or
 * in a block appended to the file, whose length and signature stand last. LoadEmbeddedData looks
 * for the section first, then for the block, and fills the module record from what it parsed.
 * Debug data of section versions above 499 stay packed in the record until OwnDebugDataBytes first
 * needs them. The building functions write the fields in the order in which the parsing functions
 * read them, so both sides must change together.
 */
#include "report/EmbeddedData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "Streams.h"
#include "delivery/Encrypt.h"
#include "delivery/Zip.h"
#include "report/DebugInfoSource.h"
#include "report/ElfSections.h"
#include "report/ReporterUtils.h"
#include "snapshot/Modules.h"
#include "ui/ModuleOptions.h"

namespace crashreport {
namespace {

constexpr char SectionName[] = ".dldata";

// A bounds-checked cursor over Data. After one failed read Ok stays false and later reads give
// zeros or empty views, so a caller may read several fields and test Ok once. With 6 bytes, a
// second 4-byte read fails, and so does a 2-byte read after it. Pos must not pass the end, or the
// subtraction in the checks wraps.
struct TReader {
  std::string_view Data;
  size_t Pos = 0;
  bool Ok = true;
  bool Take(void* target, size_t n) {
    if (!Ok || n > Data.size() - Pos) return Ok = false;
    std::memcpy(target, Data.data() + Pos, n);
    Pos += n;
    return true;
  }
  template <typename T> T Get() {
    T value{};
    Take(&value, sizeof value);
    return value;
  }
  // The result points into Data and lives no longer than the buffer behind it.
  std::string_view Bytes(size_t n) {
    if (!Ok || n > Data.size() - Pos) {
      Ok = false;
      return {};
    }
    const std::string_view s = Data.substr(Pos, n);
    Pos += n;
    return s;
  }
};

// Writes the value's bytes in memory order, the counterpart of TReader::Get.
template <typename T> void Put(std::string& out, T value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

// Brings 600 to 602 onto the four-digit scale, so 601 becomes 6010 and compares correctly with
// 6000; other values pass unchanged.
uint16_t MapVersion(uint16_t stored) { return stored >= 600 && stored <= 602 ? uint16_t(stored * 10) : stored; }

std::string Deflate(std::string_view data) {
  // size goes in as the capacity for the worst case and comes back as the packed length, to which
  // out is then cut.
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

bool ReadDebugData(TReader& r, TEmbeddedData& out) {
  const auto length = r.Get<uint32_t>();
  const std::string_view debug = r.Bytes(length);
  if (!r.Ok) return false;
  // A copy is needed because the reader may stand on a local buffer of ParseSection.
  out.DebugData.assign(debug);
  // A program linked without debug information carries its options only.
  out.HasDebugData = !debug.empty();
  return true;
}

// The debug data of the section form: zlib data that hold their length,
// then their bytes. The length comes first, so the bytes inflate straight
// into a buffer of their size (one that grew as the stream inflated was
// copied again and again, which took most of the start-up). As with the
// other streams, what inflated before damage counts; false when that
// does not hold the whole length and data.
bool InflateDebugData(std::string_view packed, TEmbeddedData& out) {
  z_stream z{};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = uInt(packed.size());
  if (inflateInit(&z) != Z_OK) return false;
  uint32_t length = 0;
  z.next_out = reinterpret_cast<Bytef*>(&length);
  // Room for four bytes only makes inflate stop right after the length; the second loop continues
  // the same stream with the data.
  z.avail_out = sizeof length;
  int result = Z_OK;
  while (result == Z_OK && z.avail_out > 0) result = inflate(&z, Z_NO_FLUSH);
  // Judged by the bytes obtained, not by result, as the stream may end or break just after them.
  // In the next check, 100 packed bytes allow a length of at most 103200.
  bool ok = z.avail_out == 0;
  // Deflate packs at most 1032 bytes into one: a longer length is damage,
  // and is not allocated.
  if (ok && uint64_t(length) > uint64_t(packed.size()) * 1032) ok = false;
  if (ok) {
    out.DebugData.resize(length);
    z.next_out = reinterpret_cast<Bytef*>(out.DebugData.data());
    // A length of 0 skips the loop and still succeeds, but leaves HasDebugData false.
    z.avail_out = length;
    while (result == Z_OK && z.avail_out > 0) result = inflate(&z, Z_NO_FLUSH);
    ok = z.avail_out == 0;
  }
  inflateEnd(&z);
  if (!ok) out.DebugData.clear();
  out.HasDebugData = ok && length > 0;
  return ok;
}

// The bytes an option stream of version takes at the start of bytes; 0
// when it does not read.
size_t OptionStreamLength(std::string_view bytes, uint16_t version) {
  try {
    // The options carry no length of their own, so they are loaded into a scratch object and the
    // stream position afterwards is the answer.
    TMemoryStream stream{std::string(bytes)};
    TDeroroModuleOptions scratch("");
    scratch.LoadFromStream(stream, version);
    return size_t(stream.Position());
  } catch (const std::exception&) {
    return 0;
  }
}

// The appended block of a file with its length and signature (read from
// the end only, since most modules carry none); false when it has none.
bool ReadAppendedTail(const std::string& fileName, std::string& tail) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = false;
  struct stat info;
  char trailer[8];
  // The last 8 bytes are the block's length, then the signature. A smaller file has no block.
  if (::fstat(fd, &info) == 0 && info.st_size >= 8 && ::pread(fd, trailer, 8, info.st_size - 8) == 8) {
    uint32_t length, signature;
    std::memcpy(&length, trailer, 4);
    std::memcpy(&signature, trailer + 4, 4);
    if (IsEmbeddedSignature(signature) && length <= uint64_t(info.st_size) - 8) {
      // The length leaves out the 8 trailer bytes: in a file of 1000 bytes a length of 92 reads
      // 100 bytes from offset 900.
      tail.resize(size_t(length) + 8);
      ok = ::pread(fd, tail.data(), tail.size(), info.st_size - off_t(tail.size())) == ssize_t(tail.size());
    }
  }
  ::close(fd);
  return ok;
}

std::mutex PasswordLock;
// Callers hold PasswordLock while they use the reference. The object is never destroyed, so it
// stays valid during exit.
TPasswordRequest& PasswordRequest() {
  static TPasswordRequest& request = *new TPasswordRequest;  // kept for the leak report at exit
  return request;
}

}  // namespace

namespace {

// The section form; with packedDebugData given, the debug data of the
// current versions are left packed there instead of being inflated.
bool ParseSection(std::string_view data, bool refreshing, TEmbeddedData& out, std::string_view* packedDebugData) {
  out = {};
  TReader r{data};
  if (!IsEmbeddedSignature(r.Get<uint32_t>())) return false;
  out.Version = MapVersion(r.Get<uint16_t>());
  out.BuildDate = r.Get<double>();
  // Data newer than this code knows are refused, since their layout may differ.
  if (!r.Ok || out.Version > ReporterDataVersion) return false;
  if (out.Version >= 6000) {
    out.LeakOptions = r.Get<uint8_t>();
    out.UseMainLeakOptions = r.Get<uint8_t>();
  }
  // Above 499 the options and the debug data are packed separately, with the enciphered signature
  // between them. From 450 to 499 everything after the date is one zlib stream, and below 450 it
  // is plain.
  if (out.Version > 499) {
    r.Bytes(r.Get<uint32_t>());  // tag table
    const auto optionsLength = r.Get<uint32_t>();
    const std::string_view options = r.Bytes(optionsLength);
    if (!r.Ok) return false;
    try {
      out.Options = InflateBuffer(options.data(), options.size());
    } catch (const std::exception&) {
      return false;
    }
    out.EncipheredSignature.assign(r.Bytes(4));
    if (!r.Ok) return false;
    // A refresh needs the options only, so it stops before the debug data.
    if (refreshing) return true;
    if (packedDebugData) {
      *packedDebugData = data.substr(r.Pos);
      return true;
    }
    return InflateDebugData(data.substr(r.Pos), out);
  }
  std::string rest(data.substr(r.Pos));
  if (out.Version >= 450) {
    try {
      rest = InflateBuffer(rest.data(), rest.size());
    } catch (const std::exception&) {
      return false;
    }
  }
  TReader tail{rest};
  if (out.Version < 500) {
    // The options come first; their stream's own end tells where the
    // debug data's length stands.
    const size_t length = OptionStreamLength(rest, out.Version);
    if (length == 0) return false;
    out.Options = rest.substr(0, length);
    // Moves the reader past the options to the length of the debug data.
    tail.Pos = length;
  }
  return ReadDebugData(tail, out);
}

}  // namespace

// Without a place for packed data, the debug data are inflated at once.
bool ParseEmbeddedSection(std::string_view data, bool refreshing, TEmbeddedData& out) {
  return ParseSection(data, refreshing, out, nullptr);
}

// All offsets count from the end, so file may be the whole file or just the tail that
// ReadAppendedTail returns.
bool ParseAppendedBlock(std::string_view file, TEmbeddedData& out) {
  out = {};
  if (file.size() < 8) return false;
  uint32_t signature, length;
  std::memcpy(&signature, file.data() + file.size() - 4, 4);
  std::memcpy(&length, file.data() + file.size() - 8, 4);
  if (!IsEmbeddedSignature(signature) || length > file.size() - 8) return false;
  // The reader sees the block without its trailer, so no field can run into the length or
  // signature.
  TReader r{file.substr(file.size() - 8 - length, length)};
  out.Version = MapVersion(r.Get<uint16_t>());
  out.BuildDate = r.Get<double>();
  if (!r.Ok || out.Version > ReporterDataVersion) return false;
  const size_t options = OptionStreamLength(r.Data.substr(r.Pos), out.Version);
  if (options == 0) return false;
  out.Options.assign(r.Bytes(options));
  return ReadDebugData(r, out);
}

// data.Version must be at least 6000, because ParseSection reads the two leak bytes only from
// there on.
std::string BuildEmbeddedSection(const TEmbeddedData& data, const std::string& passPhrase) {
  std::string out;
  Put<uint32_t>(out, EmbeddedSignature);
  Put<uint16_t>(out, data.Version);
  Put<double>(out, data.BuildDate);
  Put<uint8_t>(out, data.LeakOptions);
  Put<uint8_t>(out, data.UseMainLeakOptions);
  Put<uint32_t>(out, 0);  // no tags
  const std::string options = Deflate(data.Options);
  Put<uint32_t>(out, uint32_t(options.size()));
  out += options;
  char signature[4];
  const uint32_t plain = EmbeddedSignature;
  // The key must be set before the signature is enciphered. LoadEmbeddedData deciphers these four
  // bytes to find out whether a password fits.
  SetCipherKey(passPhrase);
  EncryptBuffer(&plain, signature, 4);
  out.append(signature, 4);
  std::string rest;
  // The length goes inside the packed stream, where InflateDebugData expects it first.
  Put<uint32_t>(rest, uint32_t(data.DebugData.size()));
  rest += data.DebugData;
  return out + Deflate(rest);
}

std::string BuildAppendedBlock(const TEmbeddedData& data) {
  std::string block;
  Put<uint16_t>(block, data.Version);
  Put<double>(block, data.BuildDate);
  block += data.Options;
  Put<uint32_t>(block, uint32_t(data.DebugData.size()));
  block += data.DebugData;
  // Taken before the trailer is added, so it counts the block alone.
  const auto length = uint32_t(block.size());
  Put<uint32_t>(block, length);
  Put<uint32_t>(block, EmbeddedSignature);
  return block;
}

// Gives the version as stored, without MapVersion, and 0 when there is none. Only the 6 bytes of
// signature and version are read from the section; if they do not match, the appended block is
// tried.
uint16_t ReadEmbeddedDataVersion(const std::string& fileName) {
  std::string section;
  if (ReadElfSection(fileName, SectionName, section, 6) && section.size() >= 6) {
    uint32_t signature;
    uint16_t version;
    std::memcpy(&signature, section.data(), 4);
    std::memcpy(&version, section.data() + 4, 2);
    if (IsEmbeddedSignature(signature)) return version;
  }
  std::string tail;
  // Ten bytes are the version's two and the trailer's eight.
  if (!ReadAppendedTail(fileName, tail) || tail.size() < 10) return 0;
  uint16_t version;
  std::memcpy(&version, tail.data(), 2);
  return version;
}

std::string BuildVersionSection(const std::string& version, const std::string& description) {
  // Each text ends with a zero byte: "1.2" and "Demo" take 3 + 1 + 4 + 1 = 9 bytes. The zero is
  // built as a string of length 1, since a "\0" literal would append nothing.
  return version + std::string(1, '\0') + description + std::string(1, '\0');
}

namespace {

// Two short texts: a larger section is not one the tool wrote.
constexpr size_t MaxVersionSection = 4096;

bool ParseVersionSection(const std::string& section, std::string& version, std::string& description) {
  if (section.size() > MaxVersionSection) return false;
  const size_t first = section.find('\0');
  // Without the test, npos + 1 would wrap to 0 and the search would start over.
  const size_t second = first == std::string::npos ? std::string::npos : section.find('\0', first + 1);
  if (second == std::string::npos) return false;
  version = section.substr(0, first);
  description = section.substr(first + 1, second - first - 1);
  return true;
}

}  // namespace

bool ReadVersionSection(const std::string& fileName, std::string& version, std::string& description) {
  std::string section;
  // One byte more than the limit is requested, so that an oversized section arrives as 4097 bytes
  // and is refused instead of being cut to fit.
  return ReadElfSection(fileName, VersionSectionName, section, MaxVersionSection + 1) &&
         ParseVersionSection(section, version, description);
}

bool ReadVersionSectionOf(int fd, std::string& version, std::string& description) {
  std::string section;
  return ReadElfSectionOf(fd, VersionSectionName, section, MaxVersionSection + 1) &&
         ParseVersionSection(section, version, description);
}

bool NormaliseFileVersion(const std::string& text, std::string& version) {
  std::vector<unsigned long> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // At most five digits keep std::stoul within range, so it cannot throw here.
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    parts.push_back(std::stoul(part));
    if (parts.back() > 0xFFFF || parts.size() > 4) return false;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  parts.resize(4, 0);
  version.clear();
  // A version of zeros only, such as "0.0", succeeds with an empty text.
  if (parts == std::vector<unsigned long>(4, 0)) return true;
  for (size_t i = 0; i < 4; ++i) version += (i ? "." : "") + std::to_string(parts[i]);
  return true;
}

void SetPasswordRequest(TPasswordRequest request) {
  std::lock_guard<std::mutex> guard(PasswordLock);
  PasswordRequest() = std::move(request);
}

bool LoadEmbeddedData(TDeroroModuleInfo& record, bool refreshing) {
  TEmbeddedData data;
  std::string section, file;
  bool appended = false;
  std::string_view packed;
  if (ReadElfSection(record.FilePath, SectionName, section)) {
    // A section that is there but does not parse ends the search; the appended block is not tried.
    if (!ParseSection(section, refreshing, data, &packed)) return false;
  } else if (ReadAppendedTail(record.FilePath, file) && ParseAppendedBlock(file, data)) {
    appended = true;
  } else {
    return false;
  }
  try {
    TMemoryStream options(data.Options);
    record.ModuleOptions->LoadFromStream(options, data.Version);
  } catch (const std::exception&) {
    return false;
  }
  record.DataVersion = data.Version;
  record.BuildDate = data.BuildDate;
  if (!appended && !refreshing && data.Version > 499) {
    TPasswordRequest request;
    {
      // The request is copied under the lock and called after its release, so it may take long or
      // call SetPasswordRequest without a deadlock.
      std::lock_guard<std::mutex> guard(PasswordLock);
      request = PasswordRequest();
    }
    record.DataPassword = request ? request(record.FilePath) : std::string();
    uint32_t signature = 0;
    SetCipherKey(record.DataPassword);
    DecryptBuffer(data.EncipheredSignature.data(), &signature, 4);
    // A password that does not fit leaves DataReadable false, but the options and the packed data
    // are still kept.
    record.DataReadable = IsEmbeddedSignature(signature);
  }
  if (!refreshing && !packed.empty()) {
    // packed points into section, so cutting off what precedes it leaves just the packed data, and
    // the buffer moves on without a second copy. packed must not be used after this.
    section.erase(0, size_t(packed.data() - section.data()));
    record.PackedOwnDebugData = std::move(section);
  } else if (data.HasDebugData && !refreshing) {
    record.OwnDebugData = std::make_unique<std::string>(std::move(data.DebugData));
  }
  return true;
}

// Inflates the packed data on the first call and returns the kept bytes afterwards. Null means no
// data or a lock not obtained in time; the record goes on owning the string.
const std::string* TDeroroModuleInfo::OwnDebugDataBytes() {
  // A report that waits here for another thread's inflation does so for a
  // while only; it then goes without this module's own data.
  std::unique_lock<std::timed_mutex> guard(OwnDebugDataLock, std::chrono::seconds(10));
  if (!guard.owns_lock()) return nullptr;
  if (!PackedOwnDebugData.empty()) {
    TEmbeddedData data;
    const bool ok = InflateDebugData(PackedOwnDebugData, data);
    // The swap frees the packed bytes and also marks the work as done, so damaged data are not
    // tried again on the next call. In that case another source is created below, unless the
    // record has one.
    std::string().swap(PackedOwnDebugData);
    if (data.HasDebugData) OwnDebugData = std::make_unique<std::string>(std::move(data.DebugData));
    if (!ok && !ExternalDebugInfo) CreateDebugInfoSource(ModuleHandle, FilePath, ExternalDebugInfo);
  }
  return OwnDebugData.get();
}

}  // namespace crashreport
