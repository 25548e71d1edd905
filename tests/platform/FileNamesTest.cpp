/*
 * Checks that a path splits into file and folder at its last separator of either kind, with one
 * table driving both functions.
 */
#include "FileNames.h"

#include <gtest/gtest.h>

TEST(FileNames, SplitAtTheLastSlashOrBackslash) {
  struct Case {
    const char *Name, *File, *Folder, *FolderWithSeparator;
  } cases[] = {
      {"/data/river.csv", "river.csv", "/data", "/data/"},
      {"C:\\data\\river.csv", "river.csv", "C:\\data", "C:\\data\\"},
      {"a\\b/c.txt", "c.txt", "a\\b", "a\\b/"},
      {"river.csv", "river.csv", "", ""},
      {"/data/", "", "/data", "/data/"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNamePart(c.Name), c.File) << c.Name;
    EXPECT_EQ(FolderPart(c.Name, false), c.Folder) << c.Name;
    // The separator comes back as written, so a\b/c.txt gives a\b/, and none is added when the
    // path has none.
    EXPECT_EQ(FolderPart(c.Name, true), c.FolderWithSeparator) << c.Name;
  }
}
