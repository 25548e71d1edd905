#pragma once
// Reading tools' answers in tests: the output of a shell command, and the
// page count pdfinfo gives a PDF file.
#include <cstdio>
#include <optional>
#include <string>

// Standard output of the command (its errors discarded), or nullopt when it
// cannot run or ends with a failure.
inline std::optional<std::string> CommandOutput(const std::string& command) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// The number of pages of a PDF file, or -1 when pdfinfo cannot tell.
inline int PdfPages(const std::string& file) {
  const std::string info = CommandOutput("pdfinfo '" + file + "'").value_or("");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}
