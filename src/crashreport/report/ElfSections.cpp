#include "report/ElfSections.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace crashreport {

bool FindElfSection(std::string_view file, std::string_view name, std::string_view& contents) {
  Elf64_Ehdr header;
  if (file.size() < sizeof header) return false;
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
    return false;
  auto inside = [&file](uint64_t offset, uint64_t length) { return offset <= file.size() && length <= file.size() - offset; };
  if (!inside(header.e_shoff, uint64_t(header.e_shnum) * sizeof(Elf64_Shdr))) return false;
  auto section = [&](unsigned index) {
    Elf64_Shdr s;
    std::memcpy(&s, file.data() + header.e_shoff + uint64_t(index) * sizeof(Elf64_Shdr), sizeof s);
    return s;
  };
  const Elf64_Shdr names = section(header.e_shstrndx);
  if (names.sh_type == SHT_NOBITS || !inside(names.sh_offset, names.sh_size)) return false;
  const std::string_view nameTable = file.substr(names.sh_offset, names.sh_size);
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr s = section(i);
    if (s.sh_name >= nameTable.size()) continue;
    const std::string_view rest = nameTable.substr(s.sh_name);
    if (rest.substr(0, rest.find('\0')) != name) continue;
    if (s.sh_type == SHT_NOBITS || !inside(s.sh_offset, s.sh_size)) return false;
    contents = file.substr(s.sh_offset, s.sh_size);
    return true;
  }
  return false;
}

bool ReadElfSection(const std::string& fileName, std::string_view name, std::string& contents, size_t maxBytes) {
  // Names come from outside too (other processes' program files): only a
  // regular file is read. A FIFO's open would wait for a writer for ever
  // and a device's open may act on the device, so nothing else is opened,
  // and the open does not wait in case the name was replaced meanwhile.
  struct stat info;
  if (::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ReadElfSectionOf(fd, name, contents, maxBytes);
  ::close(fd);
  return ok;
}

bool ReadElfSectionOf(int fd, std::string_view name, std::string& contents, size_t maxBytes) {
  // The headers are mapped (libraries are large and only their headers are
  // wanted); the section itself is read, not copied from the mapping, which
  // would fault in its pages one by one.
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return false;
  const size_t size = size_t(info.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return false;
  std::string_view found;
  bool ok = FindElfSection(std::string_view(static_cast<const char*>(mapped), size), name, found);
  if (ok) {
    const off_t offset = off_t(found.data() - static_cast<const char*>(mapped));
    contents.resize(std::min(found.size(), maxBytes));
    size_t done = 0;
    while (ok && done < contents.size()) {
      const ssize_t n = ::pread(fd, contents.data() + done, contents.size() - done, offset + off_t(done));
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += size_t(n);
    }
    if (!ok) contents.clear();
  }
  ::munmap(mapped, size);
  return ok;
}

}  // namespace crashreport
