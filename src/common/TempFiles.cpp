#include "TempFiles.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Exceptions.h"

namespace {
// The system's own temporary names end in ".tmp"; it is replaced by ext.
constexpr char TempSuffix[] = ".tmp";
}  // namespace

void MakeTempFileName(const std::string& ext, std::string& fileName) {
  namespace fs = std::filesystem;
  do {
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    if (ec) folder = "/tmp";
    std::string pattern = (folder / ("~XXXXXX" + std::string(TempSuffix))).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemps(buffer.data(), static_cast<int>(sizeof TempSuffix - 1));
    if (fd < 0) throw EStreamError("Cannot create a temporary file in " + folder.string());
    close(fd);
    const std::string created(buffer.data());
    fileName = created.substr(0, created.size() - (sizeof TempSuffix - 1)) + ext;
    // Asked for the system's own ending: the fresh file just made is the one.
    if (fileName == created) return;
  } while (fs::exists(fileName));
}
