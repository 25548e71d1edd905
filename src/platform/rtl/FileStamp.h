#pragma once
// What a file on disk was at one moment, so that a later look can tell
// whether another program (or another copy of this one) wrote it since.
#include <cstdint>
#include <string>

struct TFileStamp {
  bool Exists = false;
  uint64_t Device = 0;
  uint64_t Inode = 0;  // a save that renames a new file over it changes this
  int64_t Size = 0;
  int64_t ModifiedNs = 0;  // last modification, in nanoseconds

  // The file fileName names now (through a symbolic link, the file it points
  // to); Exists false when there is none or it cannot be looked at.
  static TFileStamp Of(const std::string& fileName);
  bool operator==(const TFileStamp&) const = default;
};
