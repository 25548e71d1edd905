/*
 * Fills a stamp from one stat call, for later comparison with another.
 */
#include "FileStamp.h"

#include <sys/stat.h>

TFileStamp TFileStamp::Of(const std::string& fileName) {
  TFileStamp stamp;
  struct stat info {};
  // Failure returns the defaults, so two stamps of a missing file compare equal.
  if (fileName.empty() || ::stat(fileName.c_str(), &info) != 0) return stamp;
  stamp.Exists = true;
  stamp.Device = static_cast<uint64_t>(info.st_dev);
  stamp.Inode = static_cast<uint64_t>(info.st_ino);
  stamp.Size = static_cast<int64_t>(info.st_size);
  stamp.ModifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return stamp;
}
