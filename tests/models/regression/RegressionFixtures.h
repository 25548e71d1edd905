#pragma once
// Observation matrices made from the data sets that the reference scripts
// export from R.
#include <memory>
#include <string>
#include <vector>

#include "CsvFixture.h"
#include "ResultLog.h"
#include "SomData.h"

// The named columns of a fixture table, in the given order.
inline std::unique_ptr<TSomData> FixtureMatrix(const std::string& file, const std::vector<std::string>& columns) {
  const TCsvTable table = ReadCsvFixture("models/regression/" + file);
  auto data = std::make_unique<TSomData>();
  data->NObs = static_cast<int>(table.Rows.size());
  data->NVar = static_cast<int>(columns.size());
  data->SetVarCount(data->NVar);
  for (size_t j = 0; j < columns.size(); ++j) {
    const int c = table.Column(columns[j]);
    for (int i = 0; i < data->NObs; ++i) data->Data[i][static_cast<int>(j)] = table.Rows[i][c];
  }
  return data;
}

inline std::vector<double> FixtureColumn(const std::string& file, const std::string& column) {
  const TCsvTable table = ReadCsvFixture("models/regression/" + file);
  std::vector<double> values;
  const int c = table.Column(column);
  for (const auto& row : table.Rows) values.push_back(row[c]);
  return values;
}

// A result log as "kind text" lines.
inline std::vector<std::string> Lines(const TResultLog& log) {
  std::vector<std::string> lines;
  for (int i = 0; i < log.Count(); ++i) lines.push_back(std::to_string(log.Kind(i)) + " " + log[i]);
  return lines;
}
