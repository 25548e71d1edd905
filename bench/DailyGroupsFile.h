#pragma once
// 50 years of daily values (1/01/1970 on) of five variables A to E in 20
// groups "S00" to "S19" (365,240 rows), written once to the temporary
// folder: the data of the seasonal statistics and CuSum benchmarks, which
// their peer scripts read from there.
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "DateTime.h"
#include "Streams.h"

constexpr int DailyGroups = 20;
constexpr int DailyDays = 18262;  // 50 years

inline const std::string& DailyGroupsFile() {
  static const std::string name = [] {
    const std::string path = (std::filesystem::temp_directory_path() / "quill_stats_bench_50y20g.csv").string();
    std::string text = "Site,Date,A,B,C,D,E\n";
    char line[160];
    const TDateTime first = EncodeDate(1970, 1, 1);
    for (int g = 0; g < DailyGroups; ++g)
      for (int d = 0; d < DailyDays; ++d) {
        int y, m, day;
        DecodeDate(first + d, y, m, day);
        const uint64_t i = static_cast<uint64_t>(g) * DailyDays + d;
        const int n = std::snprintf(line, sizeof line, "S%02d,%d/%02d/%04d,%.3f,%.3f,%.3f,%.3f,%.3f\n", g, day, m, y,
                                    10 * Uniform(1, i), 5 + Uniform(2, i), 100 * Uniform(3, i), Uniform(4, i),
                                    2 * Uniform(5, i));
        text.append(line, static_cast<size_t>(n));
      }
    WriteFileBytes(path, text);
    return path;
  }();
  return name;
}
