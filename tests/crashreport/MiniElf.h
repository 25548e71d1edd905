/*
 * Builds the image front to back in one string (header space, section names, contents, section
 * table), noting each offset on the way, so that a reader can find the contents by section name.
 */
#pragma once
// A small ELF file made in memory, for tests of readers of ELF sections.
#include <elf.h>

#include <cstring>
#include <string>

// A minimal ELF64 file with one section called name.
inline std::string MiniElf(const std::string& name, const std::string& contents) {
  // The explicit length 11 keeps the leading null byte, where a plain C string would end; name
  // therefore starts at offset 11.
  const std::string names = std::string("\0.shstrtab\0", 11) + name + '\0';
  std::string file(sizeof(Elf64_Ehdr), '\0');
  const size_t namesAt = file.size();
  file += names;
  const size_t contentsAt = file.size();
  file += contents;
  while (file.size() % 8) file += '\0';
  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = EM_X86_64;
  // The section table is appended last, so the padded size is its offset.
  header.e_shoff = file.size();
  header.e_ehsize = sizeof header;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = 3;
  header.e_shstrndx = 1;
  std::memcpy(file.data(), &header, sizeof header);
  // Entry 0 stays zero, as ELF reserves it.
  Elf64_Shdr sections[3]{};
  sections[1].sh_name = 1;
  sections[1].sh_type = SHT_STRTAB;
  sections[1].sh_offset = namesAt;
  sections[1].sh_size = names.size();
  sections[2].sh_name = 11;
  sections[2].sh_type = SHT_PROGBITS;
  sections[2].sh_offset = contentsAt;
  sections[2].sh_size = contents.size();
  file.append(reinterpret_cast<const char*>(sections), sizeof sections);
  return file;
}
