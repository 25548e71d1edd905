#pragma once
// The delimited files of the load benchmarks, written once to the temporary
// folder under name and reused.
//
// MonitoringFile: a monitoring data file of rows x 10 columns (~80 bytes a line: site,
// day-first date and eight values with three decimals after a blank; a few
// cells read "NA" or a value below a detection limit, as real files do),
// written once to the temporary folder under name and reused.
#include <cstdio>
#include <filesystem>
#include <string>

#include "Streams.h"

inline std::string MonitoringFile(const std::string& name, int rows) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) > static_cast<uintmax_t>(rows) * 50 && !ec) return path;
  std::string text = "Site,Date,Flow(m3),Temp,pH,DO,TN,TP,Turb,Cond\n";
  text.reserve(static_cast<size_t>(rows) * 82);
  char line[160];
  for (int r = 1; r <= rows; ++r) {
    const unsigned v = static_cast<unsigned>(r) * 2654435761u;
    int n = std::snprintf(line, sizeof line, "Site %03d,%d/%02d/%04d", r % 300, 1 + r % 28, 1 + r % 12,
                          1990 + r % 30);
    for (int c = 0; c < 8; ++c) {
      const unsigned x = (v >> (c * 3)) % 100000;
      if (x % 997 == 0)
        n += std::snprintf(line + n, sizeof line - n, ",NA");
      else if (x % 991 == 0)
        n += std::snprintf(line + n, sizeof line - n, ",<%u.%02u", x % 10, x % 100);
      else
        n += std::snprintf(line + n, sizeof line - n, ", %u.%03u", x / 1000, x % 1000);
    }
    line[n++] = '\n';
    text.append(line, static_cast<size_t>(n));
  }
  WriteFileBytes(path, text);
  return path;
}

// NumericFile: a header and rows - 1 lines of a site, a date and eight
// plain values with three decimals (about 80 bytes a line): every value
// column reads as numbers, the best case of a typed reader.
inline std::string NumericFile(const std::string& name, int rows) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) > static_cast<uintmax_t>(rows) * 70 && !ec) return path;
  std::string text = "Site,Date,Flow,Temp,pH,DO,TN,TP,Turb,Cond\n";
  text.reserve(static_cast<size_t>(rows) * 85);
  char line[160];
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int r = 1; r < rows; ++r) {
    int n = std::snprintf(line, sizeof line, "S%04d,%02d/%02d/%04d", r % 500, 1 + r % 28, 1 + r % 12,
                          1980 + r % 40);
    for (int c = 0; c < 8; ++c) {
      const unsigned whole = next() % 1000;
      n += std::snprintf(line + n, sizeof line - n, ",%u.%03u", whole, next() % 1000);
    }
    line[n++] = '\n';
    text.append(line, static_cast<size_t>(n));
  }
  WriteFileBytes(path, text);
  return path;
}
