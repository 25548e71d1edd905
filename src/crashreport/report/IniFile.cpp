/*
 * Reads and writes single values in INI text files. Each call resolves the file name, loads all
 * lines and walks them section by section; a write then puts the whole file back. Section and key
 * names match without regard to ASCII case. When the name cannot be resolved, a read gives the
 * default and a write does nothing.
 */
#include "report/IniFile.h"

#include <fstream>
#include <vector>

#include "report/GeneralRoutines.h"

namespace crashreport {
namespace {

// Counted in bytes and applied on reading; IniWrite stores the value whole.
constexpr size_t IniValueLimit = 2048;

// Reads ask for a writable place too, so IniRead and IniWrite resolve a name by the same rule.
bool ResolveIniName(std::string& fileName) {
  if (fileName.find('/') == std::string::npos) {
    if (!MakeFolders(PrivateFolder())) return false;
    fileName = PrivateFolder() + "/" + fileName;
  }
  return WritableLocation(fileName, false, false);
}

bool IsSectionLine(const std::string& line, std::string* name = nullptr) {
  const std::string trimmed = TrimBlanks(line);
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return false;
  if (name) *name = TrimBlanks(trimmed.substr(1, trimmed.size() - 2));
  return true;
}

// The first "=" splits the line: "a=b=c" gives key "a" and value "b=c".
bool KeyOf(const std::string& line, std::string& key, std::string& value) {
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  key = TrimBlanks(line.substr(0, equals));
  value = TrimBlanks(line.substr(equals + 1));
  return !key.empty();
}

std::vector<std::string> ReadLines(const std::string& fileName) {
  std::vector<std::string> lines;
  if (FileExists(fileName)) {
    try {
      LoadTextFile(lines, fileName);
    } catch (...) {
      // Lines loaded before a failure are dropped, so the caller sees an empty file.
      lines.clear();
    }
  }
  return lines;
}

}  // namespace

std::string IniRead(const std::string& fileName, const std::string& section, const std::string& key,
                    const std::string& defaultValue) {
  std::string name = fileName;
  if (!ResolveIniName(name)) return defaultValue;
  bool inSection = false;
  for (const std::string& line : ReadLines(name)) {
    std::string sectionName, k, v;
    if (IsSectionLine(line, &sectionName))
      inSection = LowerCase(sectionName) == LowerCase(section);
    else if (inSection && KeyOf(line, k, v) && LowerCase(k) == LowerCase(key))
      return v.substr(0, IniValueLimit);
  }
  return defaultValue;
}

void IniWrite(const std::string& fileName, const std::string& section, const std::string& key,
              const std::string& value) {
  std::string name = fileName;
  if (!ResolveIniName(name)) return;
  std::vector<std::string> lines = ReadLines(name);
  const std::string entry = key + "=" + value;
  bool inSection = false, done = false;
  size_t sectionEnd = std::string::npos;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::string sectionName, k, v;
    if (IsSectionLine(lines[i], &sectionName)) {
      if (inSection) break;
      inSection = LowerCase(sectionName) == LowerCase(section);
      if (inSection) sectionEnd = i + 1;
    } else if (inSection) {
      if (KeyOf(lines[i], k, v) && LowerCase(k) == LowerCase(key)) {
        lines[i] = entry;
        done = true;
      } else if (!TrimBlanks(lines[i]).empty()) {
        // Stays just past the last non-blank line, so a new entry goes before the blank lines that
        // part two sections: in "[a]", "x=1", "", "[b]" it lands at index 2.
        sectionEnd = i + 1;
      }
    }
  }
  if (!done) {
    if (sectionEnd == std::string::npos) {
      if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.push_back("");
      lines.push_back("[" + section + "]");
      lines.push_back(entry);
    } else {
      lines.insert(lines.begin() + static_cast<long>(sectionEnd), entry);
    }
  }
  // Truncates, so the lines must be loaded by now. Binary mode keeps the CR-LF as written.
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << "\r\n";
}

}  // namespace crashreport
