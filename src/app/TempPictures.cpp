#include "TempPictures.h"

#include <filesystem>

#include "TempFiles.h"

namespace {
std::vector<std::string>& Recorded() {
  static std::vector<std::string> files;
  return files;
}
}  // namespace

std::string MakeTempPictureName() {
  std::string name;
  MakeTempFileName(".wmf", name);
  // MakeTempFileName leaves the "~....tmp" file it drew the name from.
  const std::filesystem::path placeholder = std::filesystem::path(name).replace_extension(".tmp");
  Recorded().push_back(placeholder.string());
  Recorded().push_back(name);
  return name;
}

const std::vector<std::string>& TempPictureFiles() { return Recorded(); }

void DeleteTempPictures() {
  for (const std::string& f : Recorded()) {
    std::error_code ec;
    std::filesystem::remove(f, ec);  // a file already gone is no failure
  }
  Recorded().clear();
}
