#pragma once
// Named sections of an ELF64 file, read from the file (sections that are
// not loaded, such as the reporter's embedded data, exist only there).
// Every header and offset is checked against the file's size.
#include <cstddef>
#include <string>
#include <string_view>

namespace crashreport {

// The contents of the section called name in the ELF image file; false
// when file is no ELF64 image, has no such section, or the section lies
// outside it. A section without contents in the file (SHT_NOBITS) is absent.
bool FindElfSection(std::string_view file, std::string_view name, std::string_view& contents);
// At most maxBytes of it are read: the head of a large section tells its
// kind and version without reading the rest. Only a regular file is read: a
// FIFO, a device or a folder of that name gives false at once.
bool ReadElfSection(const std::string& fileName, std::string_view name, std::string& contents,
                    size_t maxBytes = std::string::npos);
// The same from a file already open for reading (false unless it is a
// regular file); the descriptor stays open.
bool ReadElfSectionOf(int fd, std::string_view name, std::string& contents, size_t maxBytes = std::string::npos);

}  // namespace crashreport
