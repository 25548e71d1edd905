#pragma once
// The parts of a file name. Both "/" and "\" separate folders, as names
// typed or stored on other systems may use either.
#include <string>

// What follows the last separator; the whole name when it has none.
std::string FileNamePart(const std::string& fileName);
// What precedes the last separator, with it when asked; empty when the
// name has none.
std::string FolderPart(const std::string& fileName, bool withSeparator);
// Whether two names name one file (a link, another spelling of the path).
// Unlike the rest, it looks at the file system, so it can wait on a share
// that does not answer.
bool SameFile(const std::string& a, const std::string& b);
