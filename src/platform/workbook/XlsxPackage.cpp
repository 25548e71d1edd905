#include "XlsxPackage.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <unistd.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "Streams.h"

#include <pugixml.hpp>

TXlsxPackage::~TXlsxPackage() {
  if (Zip) unzClose(Zip);
}

bool TXlsxPackage::Open(const std::string& fileName) {
  if (Zip) unzClose(Zip);
  Name = fileName;
  Entries.clear();
  TwiceNamed.clear();
  DirectoryRead = false;
  Count = 0;
  Zip = unzOpen64(fileName.c_str());
  if (!Zip) return false;
  DirectoryRead = true;
  // A zip may hold one name twice; other readers of packages take the last
  // entry of a name, and so does every read here, so that the program shows
  // what they show.
  for (int rc = unzGoToFirstFile(Zip); rc == UNZ_OK; rc = unzGoToNextFile(Zip)) {
    char name[1024];
    unz_file_info64 info;
    unz64_file_pos at{};
    if (unzGetCurrentFileInfo64(Zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzGetFilePos64(Zip, &at) != UNZ_OK)
      continue;
    ++Count;
    const auto [entry, made] = Entries.insert_or_assign(name, TEntry{at.pos_in_zip_directory, at.num_of_file});
    if (!made && TwiceNamed.empty()) TwiceNamed = entry->first;
  }
  if (!Locate("[Content_Types].xml")) {
    unzClose(Zip);
    Zip = nullptr;
    return false;
  }
  return true;
}

bool TXlsxPackage::Locate(const std::string& part) const {
  const auto entry = Entries.find(part);
  if (!Zip || entry == Entries.end()) return false;
  unz64_file_pos at{};
  at.pos_in_zip_directory = entry->second.Directory;
  at.num_of_file = entry->second.Number;
  return unzGoToFilePos64(Zip, &at) == UNZ_OK;
}

std::vector<std::string> TXlsxPackage::Parts() const {
  std::vector<std::string> parts;
  for (int rc = unzGoToFirstFile(Zip); rc == UNZ_OK; rc = unzGoToNextFile(Zip)) {
    char name[1024];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(Zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK) parts.push_back(name);
  }
  return parts;
}

std::string PartFailure(const std::string& part, TPartRead how) {
  const std::string name = "The workbook's part " + part;
  switch (how) {
    case TPartRead::Missing:
      return name + " is missing";
    case TPartRead::Damaged:
      return name + " is damaged (its compressed data or its checksum is wrong)";
    case TPartRead::TooLarge:
      return name + " is too large: it inflates to more than 256 MB";
    case TPartRead::BombLike:
      return name + " is too large: it inflates to more than 100 times its compressed size";
    case TPartRead::Ok:
    case TPartRead::Stopped:
      break;
  }
  return name + " cannot be read";
}

namespace {
TPartRead StreamPart(const TXlsxPackage& package, const std::string& part,
                     const std::function<bool(const char*, size_t)>& sink, bool whole) {
  void* zip = package.Handle();
  unz_file_info64 info;
  if (!zip || !package.Locate(part) ||
      unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return TPartRead::Missing;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return TPartRead::Damaged;
  // The sizes in the directory are the file's word; what is inflated is
  // counted as it comes.
  const uint64_t ratioLimit = std::max<uint64_t>(kPartMinimum, info.compressed_size * kPartInflateRatio);
  char buffer[1 << 16];
  int n = 0;
  uint64_t inflated = 0;
  TPartRead result = TPartRead::Ok;
  try {
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
      inflated += static_cast<uint64_t>(n);
      if (inflated > ratioLimit) result = TPartRead::BombLike;
      else if (whole && inflated > kWholePartLimit) result = TPartRead::TooLarge;
      else if (!sink(buffer, static_cast<size_t>(n))) result = TPartRead::Stopped;
      if (result != TPartRead::Ok) break;
    }
  } catch (...) {
    // A sink that throws (a job stopped by its user) leaves the package
    // ready for its next part.
    unzCloseCurrentFile(zip);
    throw;
  }
  // Closing checks the CRC of a part read to its end.
  const int closed = unzCloseCurrentFile(zip);
  if (result != TPartRead::Ok) return result;
  return n == 0 && closed == UNZ_OK ? TPartRead::Ok : TPartRead::Damaged;
}
}  // namespace

TPartRead TXlsxPackage::Stream(const std::string& part, const std::function<bool(const char*, size_t)>& sink) const {
  return StreamPart(*this, part, sink, false);
}

uint64_t TXlsxPackage::UnpackedSize(const std::string& part) const {
  unz_file_info64 info;
  if (!Locate(part) || unzGetCurrentFileInfo64(Zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return 0;
  return info.uncompressed_size;
}

TPartRead TXlsxPackage::Read(const std::string& part, std::string& content) const {
  content.clear();
  return StreamPart(*this, part, [&](const char* data, size_t size) { return content.append(data, size), true; }, true);
}

std::string TXlsxPackage::RelationshipsPart(const std::string& part) {
  const size_t slash = part.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + file + ".rels";
}

namespace {
// A relative target resolved against the folder of the source part.
std::string ResolveTarget(const std::string& source, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  const size_t slash = source.rfind('/');
  std::string path = slash == std::string::npos ? target : source.substr(0, slash + 1) + target;
  std::vector<std::string> kept;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!segment.empty() && segment != ".") {
      kept.push_back(segment);
    }
    start = end + 1;
  }
  std::string resolved;
  for (const std::string& s : kept) resolved += (resolved.empty() ? "" : "/") + s;
  return resolved;
}
}  // namespace

std::map<std::string, TPackageRelationship> TXlsxPackage::Relationships(const std::string& part) const {
  std::map<std::string, TPackageRelationship> rels;
  std::string xml;
  pugi::xml_document doc;
  if (Read(RelationshipsPart(part), xml) != TPartRead::Ok || !doc.load_string(xml.c_str())) return rels;
  for (const pugi::xml_node& r : doc.document_element().children()) {
    TPackageRelationship rel;
    rel.Type = r.attribute("Type").value();
    rel.External = std::string_view(r.attribute("TargetMode").value()) == "External";
    rel.Target = rel.External ? r.attribute("Target").value() : ResolveTarget(part, r.attribute("Target").value());
    rels[r.attribute("Id").value()] = rel;
  }
  return rels;
}

std::string TXlsxPackage::MainPart() const {
  for (const auto& [id, rel] : Relationships(""))
    if (rel.Type.size() >= 15 && rel.Type.compare(rel.Type.size() - 15, 15, "/officeDocument") == 0) return rel.Target;
  return {};
}

namespace {
// A workbook being built is a file of the temporary folder named
// "quill_workbook_" + machine tag + "." + process id + "-" + six random
// characters, so that a later start can tell a leftover of a process that
// was killed from the file of a save running now. Names written before the
// tag was added are "quill_workbook_" and the six characters alone: a user
// may have chosen such a name, so they stay.
constexpr std::string_view kWorkbookTempPrefix = "quill_workbook_";

std::string WorkbookTempFolder() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : folder.string();
}

// A workbook left behind is one untouched for this long, whoever wrote it.
constexpr auto kWorkbookLeftoverAge = std::chrono::hours(24);

// Whether name is one TTempFile makes (its machine tag, process and the
// six characters of mkstemp, nothing more), with the process in pid.
bool IsWorkbookTempName(std::string_view name, long long& pid) {
  if (!name.starts_with(kWorkbookTempPrefix)) return false;
  name.remove_prefix(kWorkbookTempPrefix.size());
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos || !IsMachineTag(name.substr(0, dot))) return false;
  const std::string_view rest = name.substr(dot + 1);
  const auto [end, failure] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  const std::string_view random(end, static_cast<size_t>(rest.data() + rest.size() - end));
  return failure == std::errc() && pid > 0 && pid <= 0x7fffffff &&
         random.size() == 7 && random[0] == '-' &&
         std::all_of(random.begin() + 1, random.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Whether a file holds what such a workbook does while it is built:
// nothing yet, or the start of a zip file.
bool HoldsWorkbookStart(const std::string& path) {
  char head[4] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  return got == 0 || (got == 4 && std::memcmp(head, "PK\x03\x04", 4) == 0);
}
}  // namespace

std::string WorkbookTempName(long pid) {
  return std::string(kWorkbookTempPrefix) + MachineTag() + "." + std::to_string(pid) + "-";
}

int RemoveLeftoverWorkbookFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string in = folder.empty() ? WorkbookTempFolder() : folder;
  const std::string ours = std::string(kWorkbookTempPrefix) + MachineTag() + ".";
  int removed = 0;
  std::error_code ec;
  fs::directory_iterator it(in, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    long long pid = 0;
    if (!IsWorkbookTempName(name, pid)) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    // Of this machine: the process that wrote it has ended (this one's
    // stay, and so do those of a process still running, of any user).
    bool ended = false;
    if (name.compare(0, ours.size(), ours) == 0) {
      if (pid == ::getpid()) continue;
      ended = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    }
    const auto modified = std::chrono::system_clock::from_time_t(info.st_mtime);
    if (!ended && std::chrono::system_clock::now() - modified < kWorkbookLeftoverAge) continue;
    if (!HoldsWorkbookStart(it->path().string())) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

TTempFile::TTempFile() {
  std::string pattern =
      (std::filesystem::path(WorkbookTempFolder()) / (WorkbookTempName(::getpid()) + "XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd >= 0) {
    ::close(fd);
    Path = pattern;
  }
}

TTempFile::~TTempFile() {
  if (!Path.empty()) ::unlink(Path.c_str());
}

bool TTempFile::ReadAll(std::string& content) const { return ReadWholeFile(Path, content); }

bool RewritePackage(const TXlsxPackage& source, const std::map<std::string, std::string>& replaced,
                    std::string& package, std::string& error, const std::function<void()>& checkpoint) {
  std::map<std::string, TPartMaker> made;
  for (const auto& part : replaced) {
    const std::string* content = &part.second;
    made[part.first] = content->empty() ? TPartMaker() : TPartMaker([content](const auto& write) {
      return write(content->data(), content->size());
    });
  }
  return RewritePackage(source, made, package, error, checkpoint);
}

bool RewritePackage(const TXlsxPackage& source, const std::map<std::string, TPartMaker>& made, std::string& package,
                    std::string& error, const std::function<void()>& checkpoint, const std::set<std::string>& last) {
  TTempFile temp;
  zipFile out = temp.Name().empty() ? nullptr : zipOpen64(temp.Name().c_str(), APPEND_STATUS_CREATE);
  if (!out) {
    error = "Cannot create a temporary file";
    return false;
  }
  // A checkpoint that throws leaves the zip file open: it is closed here,
  // before the temporary file goes, so nothing of it stays held.
  struct TZipCloser {
    zipFile& Zip;
    ~TZipCloser() {
      if (Zip) zipClose(Zip, nullptr);
    }
  } closer{out};
  const auto stopPoint = [&checkpoint] {
    if (checkpoint) checkpoint();
  };
  // A part made anew: its content's size is not known before it is made,
  // so one near 4 GB already may pass it.
  const auto makePart = [&](const char* name, const zip_fileinfo& zi, const unz_file_info64& info,
                            const TPartMaker& maker) {
    bool ok = zipOpenNewFileInZip64(out, name, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, info.uncompressed_size >= 0xf0000000u) == ZIP_OK &&
              maker([&](const char* data, size_t size) {
                // zlib counts in 32 bits: a large piece goes in several, of a
                // size that lets a stop be heard while a large part is packed.
                while (size > 0) {
                  stopPoint();
                  const unsigned n = static_cast<unsigned>(std::min<size_t>(size, 1u << 20));
                  if (zipWriteInFileInZip(out, data, n) != ZIP_OK) return false;
                  data += n;
                  size -= n;
                }
                return true;
              });
    // Closed also after a failure, so the zip file can be closed.
    return zipCloseFileInZip(out) == ZIP_OK && ok;
  };
  struct TLater {
    std::string Name;
    zip_fileinfo Zi;
    unz_file_info64 Info;
  };
  std::vector<TLater> later;
  void* in = source.Handle();
  bool ok = true;
  std::vector<char> buffer(1 << 16);
  for (int rc = unzGoToFirstFile(in); ok && rc == UNZ_OK; rc = unzGoToNextFile(in)) {
    char name[1024];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(in, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      ok = false;
      break;
    }
    zip_fileinfo zi{};
    zi.dosDate = info.dosDate;
    zi.internal_fa = info.internal_fa;
    zi.external_fa = info.external_fa;
    const bool large = info.uncompressed_size >= 0xffffffffu || info.compressed_size >= 0xffffffffu;
    const auto change = made.find(name);
    if (change != made.end()) {
      // No maker drops the part.
      if (!change->second) continue;
      if (last.count(name)) {
        later.push_back({name, zi, info});
        continue;
      }
      // A maker may read the package (its own part): the entry it was made
      // for is found again after it by its place, which two entries of one
      // name do not share.
      unz64_file_pos at{};
      ok = unzGetFilePos64(in, &at) == UNZ_OK && makePart(name, zi, info, change->second) &&
           unzGoToFilePos64(in, &at) == UNZ_OK;
      continue;
    }
    // Unchanged parts keep their compressed bytes: nothing is re-encoded.
    int method = 0, level = 0;
    if (unzOpenCurrentFile2(in, &method, &level, 1) != UNZ_OK) {
      ok = false;
      break;
    }
    ok = zipOpenNewFileInZip2_64(out, name, &zi, nullptr, 0, nullptr, 0, nullptr, method, level, 1, large) == ZIP_OK;
    int n = 0;
    try {
      while (ok && (n = unzReadCurrentFile(in, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
        stopPoint();
        ok = zipWriteInFileInZip(out, buffer.data(), static_cast<unsigned>(n)) == ZIP_OK;
      }
    } catch (...) {
      unzCloseCurrentFile(in);
      throw;
    }
    ok = ok && n == 0;
    unzCloseCurrentFile(in);
    ok = zipCloseFileInZipRaw64(out, info.uncompressed_size, info.crc) == ZIP_OK && ok;
  }
  for (const TLater& part : later)
    if (ok) ok = makePart(part.Name.c_str(), part.Zi, part.Info, made.at(part.Name));
  ok = zipClose(out, nullptr) == ZIP_OK && ok;
  out = nullptr;
  if (ok) ok = temp.ReadAll(package);
  if (!ok) error = "Cannot write the workbook package";
  return ok;
}
