#pragma once
// Small helpers of the delivery tests: a temporary folder removed at the
// end, whole-file reads and the report archive made from files.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "delivery/Zip.h"
#include "report/GeneralRoutines.h"

namespace deliverytest {

struct TTempFolder {
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-delivery-XXXXXX").string();
    Path = ::mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  std::string Path;
};

inline std::string ReadFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& name, const std::string& data) {
  std::ofstream(name, std::ios::binary) << data;
}

inline bool MakeArchive(const std::string& archive, std::initializer_list<std::string> files) {
  crashreport::TZipWriter writer(archive, "");
  for (const std::string& file : files)
    if (!writer.AddFile(file, crashreport::ExtractFileName(file))) return false;
  return true;
}

// True when a program of that name is on PATH.
inline bool HaveTool(const std::string& name) {
  return std::system(("command -v '" + name + "' > /dev/null 2>&1").c_str()) == 0;
}

}  // namespace deliverytest
