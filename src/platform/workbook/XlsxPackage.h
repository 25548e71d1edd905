#pragma once
// An Office Open XML package (a zip file of named parts) opened for
// reading: part contents, streamed or whole, and the relationships of a
// part with their targets resolved to part names.
#include <functional>
#include <map>
#include <string>
#include <vector>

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
  bool IsOpen() const { return Zip != nullptr; }
  const std::string& FileName() const { return Name; }
  // Part names in the order the zip file stores them.
  std::vector<std::string> Parts() const;
  bool Read(const std::string& part, std::string& content) const;
  // Hands the part's bytes to `sink` in pieces; false when the part is
  // missing or damaged.
  bool Stream(const std::string& part, const std::function<void(const char*, size_t)>& sink) const;
  // Relationship id -> relationship, for a part ("" for the package).
  std::map<std::string, TPackageRelationship> Relationships(const std::string& part) const;
  // The part that the package's officeDocument relationship names.
  std::string MainPart() const;
  // The relationships part of a part ("xl/_rels/workbook.xml.rels").
  static std::string RelationshipsPart(const std::string& part);

  void* Handle() const { return Zip; }

private:
  void* Zip = nullptr;
  std::string Name;
};

// Writes a copy of `source` where the parts named in `replaced` get new
// content (an empty content under a name drops the part) and every other
// part is copied byte for byte, compressed data included. The package's
// bytes come back in `package`; false with `error` set on failure.
bool RewritePackage(const TXlsxPackage& source, const std::map<std::string, std::string>& replaced,
                    std::string& package, std::string& error);

// A file of the temporary folder, removed with the object.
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
