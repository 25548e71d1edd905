#pragma once
// An Office Open XML package (a zip file of named parts) opened for
// reading: part contents, streamed or whole, and the relationships of a
// part with their targets resolved to part names.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// How reading a part ended.
enum class TPartRead { Ok, Missing, Damaged, TooLarge, BombLike, Stopped };
// A part inflates to at most kPartInflateRatio times its compressed size
// (but always to kPartMinimum), and a part kept whole in memory to at most
// kWholePartLimit: a small file cannot make the reader hold gigabytes.
constexpr uint64_t kPartInflateRatio = 100;
constexpr uint64_t kPartMinimum = uint64_t(1) << 20;
constexpr uint64_t kWholePartLimit = uint64_t(256) << 20;
// The message for a part that could not be read.
std::string PartFailure(const std::string& part, TPartRead how);

struct TPackageRelationship {
  std::string Type;
  std::string Target;  // the part name, without a leading "/"
  bool External = false;
};

class TXlsxPackage {
public:
  TXlsxPackage() = default;
  ~TXlsxPackage();
  TXlsxPackage(const TXlsxPackage&) = delete;
  TXlsxPackage& operator=(const TXlsxPackage&) = delete;

  // False when the file is not a zip package with a content types part.
  bool Open(const std::string& fileName);
  // After Open: whether the zip directory was read, and the entries it lists
  // (so that a failed Open can say whether the file is a zip at all).
  bool ZipRead() const { return DirectoryRead; }
  size_t EntryCount() const { return Count; }
  bool IsOpen() const { return Zip != nullptr; }
  const std::string& FileName() const { return Name; }
  // Part names in the order the zip file stores them (a name the zip
  // holds twice comes twice).
  std::vector<std::string> Parts() const;
  // A part name that the zip holds more than once ("" when none is): such a
  // part is read from its last copy, as other readers of packages read it.
  const std::string& TwiceNamedPart() const { return TwiceNamed; }
  // The part whole, within kWholePartLimit.
  TPartRead Read(const std::string& part, std::string& content) const;
  // Hands the part's bytes to `sink` in pieces, until the sink answers
  // false (Stopped); the part's size is limited by the ratio only.
  TPartRead Stream(const std::string& part, const std::function<bool(const char*, size_t)>& sink) const;
  // The unpacked size the zip directory gives for the part (0 when it is
  // missing); the file's word, good for progress, not for limits.
  uint64_t UnpackedSize(const std::string& part) const;
  // Relationship id -> relationship, for a part ("" for the package).
  std::map<std::string, TPackageRelationship> Relationships(const std::string& part) const;
  // The part that the package's officeDocument relationship names.
  std::string MainPart() const;
  // The relationships part of a part ("xl/_rels/workbook.xml.rels").
  static std::string RelationshipsPart(const std::string& part);

  void* Handle() const { return Zip; }
  // Makes the part's entry (its last copy) the zip's current one; false
  // when the package has no such part.
  bool Locate(const std::string& part) const;

private:
  void* Zip = nullptr;
  std::string Name;
  // Where each part's last entry is in the zip file.
  struct TEntry {
    uint64_t Directory = 0, Number = 0;
  };
  std::map<std::string, TEntry> Entries;
  std::string TwiceNamed;
  bool DirectoryRead = false;
  size_t Count = 0;
};

// Writes a copy of `source` where the parts named in `replaced` get new
// content (an empty content under a name drops the part) and every other
// part is copied byte for byte, compressed data included. The package's
// bytes come back in `package`; false with `error` set on failure.
// `checkpoint` (when given) is called for every block of bytes written; it
// may throw, and the package being built is then closed and removed.
bool RewritePackage(const TXlsxPackage& source, const std::map<std::string, std::string>& replaced,
                    std::string& package, std::string& error, const std::function<void()>& checkpoint = {});
// A part's new content made piece by piece: hands its bytes to `write` in
// order; false when it fails (or `write` did).
using TPartMaker = std::function<bool(const std::function<bool(const char*, size_t)>& write)>;
// The same, the new parts made as they are written, so that no part need
// be held whole. The parts named in `last` are made after every other
// part, and packed at the end (a part that another one's making changes).
bool RewritePackage(const TXlsxPackage& source, const std::map<std::string, TPartMaker>& made, std::string& package,
                    std::string& error, const std::function<void()>& checkpoint = {},
                    const std::set<std::string>& last = {});

// A file of the temporary folder, removed with the object. Its name holds
// the machine and the process (WorkbookTempName), so that what a killed
// process left can be found.
class TTempFile {
public:
  TTempFile();
  ~TTempFile();
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string& Name() const { return Path; }
  // The file's bytes; false when it cannot be read.
  bool ReadAll(std::string& content) const;

private:
  std::string Path;
};

// The start of the name of the temporary files that process pid of this
// machine builds workbooks in: "quill_workbook_" + machine tag + "." + pid
// + "-" (six random characters follow).
std::string WorkbookTempName(long pid);
// Removes the workbooks that saves left in the temporary folder (or in
// `folder`) when their process was killed: those of this machine whose
// process has ended, and any untouched for a day (of another machine). A
// file is one only when it has that name whole (the tag's shape, the
// process, the six characters) and holds nothing or the start of a zip
// file; names without the tag, as earlier versions wrote them, stay, as
// a user's file may bear one. The user's own files only; those of a save
// running now stay. Returns how many it removed.
int RemoveLeftoverWorkbookFiles(const std::string& folder = {});
