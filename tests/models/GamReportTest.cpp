// The report of a fitted additive model as golden text: one line per
// report line, its kind, a tab and its text. A differing report is written
// beside the golden file as <name>.actual.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "AllDefs.h"
#include "CsvFixture.h"
#include "Gam.h"
#include "GamData.h"
#include "ScopedSwap.h"

namespace {

std::string ReportText(const TGam& gam) {
  std::string text;
  for (int i = 0; i < gam.Report.Count(); ++i)
    text += std::to_string(gam.Report.Kind(i)) + "\t" + gam.Report[i] + "\n";
  return text;
}

void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::string path = TestDataPath("models/gam/" + name);
  std::ifstream in(path);
  std::stringstream golden;
  golden << in.rdbuf();
  if (golden.str() != actual) {
    std::ofstream(path + ".actual") << actual;
    ADD_FAILURE() << "report differs from " << path << " (actual written beside it)";
  }
}

struct TDecimals {
  int Saved = Decimals;
  explicit TDecimals(int d) { Decimals = d; }
  ~TDecimals() { Decimals = Saved; }
};

std::unique_ptr<TGamData> Load(const std::string& file) {
  const TCsvTable table = ReadCsvFixture(file);
  auto data = std::make_unique<TGamData>();
  data->Size(static_cast<int>(table.Rows.size()), static_cast<int>(table.Columns.size()));
  for (int i = 0; i < data->NObs; ++i)
    for (int j = 0; j < data->NVar; ++j) data->Data[i][j] = table.Rows[i][j];
  return data;
}

TEST(GamReport, GaussianModelWithSmoothLinearAndFactorTerms) {
  TDecimals decimals(4);
  auto data = Load("models/gam/fit_gauss_data.csv");
  TGam gam;
  gam.Names = {"", "Ozone", "Temp", "Wind", "Month"};
  gam.Types = {"", "response ", "predictor ", "predictor ", "factor "};
  gam.DF = {0, 0, 4, 1, 4};
  gam.Labels = {"May", "June", "July", "August", "September"};
  gam.MissingExcluded = 42;
  gam.Data = data.get();
  ASSERT_TRUE(gam.Fit(true));
  ExpectGolden("report_gauss.txt", ReportText(gam));
}

TEST(GamReport, BinomialModelWithClassificationTables) {
  TDecimals decimals(4);
  auto data = Load("models/gam/report_binom_data.csv");
  TGam gam;
  gam.Family = "binom";
  gam.Link = "logit";
  gam.Names = {"", "case", "age", "spontaneous"};
  gam.Types = {"", "response ", "predictor ", "predictor "};
  gam.DF = {0, 0, 3, 1};
  gam.Data = data.get();
  ASSERT_TRUE(gam.Fit(true));
  ExpectGolden("report_binom.txt", ReportText(gam));
}

}  // namespace
