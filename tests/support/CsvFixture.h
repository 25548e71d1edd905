/*
 * A test loads a whole table at once, then looks up a column's index by name and uses it on each
 * row.
 */
#pragma once
// Reads the numeric tables that the reference scripts write: a header line
// of column names, then rows of comma-separated numbers.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Tolerance.h"

struct TCsvTable {
  std::vector<std::string> Columns;
  std::vector<std::vector<double>> Rows;
  int Column(const std::string& name) const {
    for (size_t i = 0; i < Columns.size(); ++i)
      if (Columns[i] == name) return static_cast<int>(i);
    // This failure doesn't stop the test, so the caller goes on with column 0.
    ADD_FAILURE() << "no column " << name;
    return 0;
  }
};

inline TCsvTable ReadCsvFixture(const std::string& relative) {
  TCsvTable table;
  std::ifstream in(TestDataPath(relative));
  // Not fatal either: a missing file yields a table with no columns or rows.
  EXPECT_TRUE(in.good()) << "missing fixture " << relative;
  std::string line;
  auto split = [](const std::string& s) {
    std::vector<std::string> parts;
    std::stringstream ss(s);
    std::string part;
    while (std::getline(ss, part, ',')) parts.push_back(part);
    return parts;
  };
  if (std::getline(in, line)) table.Columns = split(line);
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<double> row;
    // std::stod throws on a cell that doesn't start with a number, so "1,,2" ends the read.
    for (const auto& p : split(line)) row.push_back(std::stod(p));
    table.Rows.push_back(row);
  }
  return table;
}
