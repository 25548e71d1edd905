/*
 * Splits names at the last separator by text search alone; SameFile also asks the file system.
 */
#include "FileNames.h"

#include <filesystem>
#include <system_error>

namespace {
size_t LastSeparator(const std::string& fileName) { return fileName.find_last_of("/\\"); }
}  // namespace

std::string FileNamePart(const std::string& fileName) {
  const size_t slash = LastSeparator(fileName);
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string FolderPart(const std::string& fileName, bool withSeparator) {
  const size_t slash = LastSeparator(fileName);
  if (slash == std::string::npos) return {};
  // Without the separator, "/a.txt" gives "", just as a name with no folder does.
  return fileName.substr(0, withSeparator ? slash + 1 : slash);
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // Equal text skips the disk; with ec, a failed lookup gives false instead of throwing.
  return a == b || std::filesystem::equivalent(a, b, ec);
}
