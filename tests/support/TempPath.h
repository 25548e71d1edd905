#pragma once
// A file name in the temporary folder that belongs to this test process,
// so that test runs side by side never share a file.
#include <unistd.h>

#include <filesystem>
#include <string>

inline std::filesystem::path TempTestPath(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("quill_" + std::to_string(::getpid()) + "_" + name);
}
