#pragma once
// The report archive ("BugReport.zip"): entries deflated at level 9, with
// traditional zip encryption when a password is given; and inflation of
// zlib data held in memory.
#include <cstddef>
#include <string>

#include "Exceptions.h"

namespace crashreport {

// A zlib failure, with zlib's message.
class EZLibError : public EQuillError {
public:
  using EQuillError::EQuillError;
};

class TZipWriter {
public:
  // Deletes an existing file of that name, then starts a new archive
  // there. Throws EStreamError when the archive cannot be made.
  TZipWriter(const std::string& fileName, const std::string& password);
  // Closes the archive.
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Adds the file under nameInZip, dated by its last write (local time);
  // false when the file cannot be read whole or the entry not written.
  bool AddFile(const std::string& fileName, const std::string& nameInZip);

  void* ZipHandle = nullptr;
  std::string ZipPassword;
};

// Inflates a zlib stream. A stream that ends early or is damaged gives the
// bytes produced until then; EZLibError when zlib cannot start or finish.
std::string InflateBuffer(const void* input, size_t inputSize);

}  // namespace crashreport
