// The text exports of a graph's data: the data table with its fitted
// columns (values from R: tests/reference/plot/data_table.R) and the
// smoothed curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "AllDefs.h"
#include "Axes.h"
#include "CsvFixture.h"
#include "DataExport.h"
#include "DateTime.h"
#include "Loess.h"
#include "QuantileRegression.h"
#include "StringList.h"
#include "Streams.h"

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  for (std::string part; std::getline(ss, part, '\t');) f.push_back(part);
  return f;
}

// Decimals for the duration of a test.
struct TDecimals {
  int Saved = Decimals;
  explicit TDecimals(int d) { Decimals = d; }
  ~TDecimals() { Decimals = Saved; }
};

// A graph of series against x, named "Zinc", "Lead", ... in order.
void SetGraph(TAxes& a, const std::vector<double>& x, const std::vector<std::vector<double>>& series) {
  static const char* const names[] = {"Zinc", "Lead"};
  a.SetXTitle("Flow");
  a.XValues = TDynamicDoubleArray(static_cast<int>(x.size()));
  for (size_t i = 0; i < x.size(); ++i) a.XValues[static_cast<int>(i)] = x[i];
  a.YSeries = TDynamicDoubleDoublearray(static_cast<int>(series.size()));
  for (size_t s = 0; s < series.size(); ++s) {
    a.YSeries[static_cast<int>(s)] = TDynamicDoubleArray(static_cast<int>(series[s].size()));
    for (size_t i = 0; i < series[s].size(); ++i) a.YSeries[static_cast<int>(s)][static_cast<int>(i)] = series[s][i];
    a.AddSeries(names[s], clBlack, clBlack, 0);
  }
}

// A graph of the fixture's two series over its X.
void LoadGraph(TAxes& a, const TCsvTable& t) {
  std::vector<double> x, y0, y1;
  for (const auto& row : t.Rows) {
    x.push_back(row[t.Column("x")]);
    y0.push_back(row[t.Column("y0")]);
    y1.push_back(row[t.Column("y1")]);
  }
  SetGraph(a, x, {y0, y1});
}

TEST(GraphDataTable, SeriesThenFittedColumnsInTheirOrder) {
  TAxes a;
  SetGraph(a, {1, 2, 3, 4, 5}, {{3, 5, 7, 9, 11}, {10, 9, 8, 7, 6}});
  a.ShowLowess = true;
  a.ShowLinear = true;
  a.Span = 1;
  TDecimals decimals(2);
  TStringList lines;
  a.GetDataTable(lines);
  ASSERT_EQ(lines.Count(), 6);
  EXPECT_EQ(lines[0], "Flow\tZinc\tLead\tLowess value of Zinc\tLowess value of Lead\tLinear value of Zinc"
            "\tLinear value of Lead");
  // Points on straight lines: every fit gives them back.
  EXPECT_EQ(lines[1], "1.00\t3.00\t10.00\t3.00\t10.00\t3.00\t10.00");
  EXPECT_EQ(lines[5], "5.00\t11.00\t6.00\t11.00\t6.00\t11.00\t6.00");
  a.GraphKind = gkBoxPlot;
  TStringList none;
  a.GetDataTable(none);
  EXPECT_EQ(none.Count(), 0);
}

TEST(GraphDataTable, FittedColumnsEqualR) {
  const TCsvTable t = ReadCsvFixture("plot/data_table.csv");
  TAxes a;
  LoadGraph(a, t);
  a.ShowLoess = a.ShowLowess = a.ShowGam = a.ShowLinear = true;
  a.Span = 0.75;
  a.GamDf = 3;
  TDecimals decimals(10);
  TStringList lines;
  a.GetDataTable(lines);
  ASSERT_EQ(lines.Count(), static_cast<int>(t.Rows.size()) + 1);
  const std::vector<std::string> columns = {"loess0", "loess1", "lowess0", "lowess1",
                                            "gam0",   "gam1",   "linear0", "linear1"};
  EXPECT_EQ(lines[0],
            "Flow\tZinc\tLead\tLoess value of Zinc\tLoess value of Lead\tLowess value of Zinc\tLowess value of Lead"
            "\tGam value of Zinc\tGam value of Lead\tLinear value of Zinc\tLinear value of Lead");
  for (size_t r = 0; r < t.Rows.size(); ++r) {
    const std::vector<std::string> f = Fields(lines[static_cast<int>(r) + 1]);
    ASSERT_EQ(f.size(), 3 + columns.size()) << r;
    EXPECT_NEAR_REL(std::stod(f[0]), t.Rows[r][t.Column("x")], 1e-9);
    for (size_t c = 0; c < columns.size(); ++c) {
      // The GAM's backfitting stops at 1e-5 on both sides.
      const double tolerance = columns[c].rfind("gam", 0) == 0 ? 1e-6 : 1e-8;
      EXPECT_NEAR_REL(std::stod(f[3 + c]), t.Rows[r][t.Column(columns[c])], tolerance) << r << " " << columns[c];
    }
  }
  EXPECT_TRUE(a.ShowLoess);
}

TEST(GraphDataTable, AFailedLoessWritesNoColumnNorHeading) {
  // Two points: too few for loess, which writes no column and no heading
  // (the heading stood over the GAM's values, each heading after it one
  // column off); the copy leaves the curve switched on. The GAM and the
  // line fit both points exactly.
  TAxes a;
  SetGraph(a, {1, 2}, {{5, 7}});
  a.ShowLoess = a.ShowGam = a.ShowLinear = true;
  TDecimals decimals(2);
  TStringList lines;
  a.GetDataTable(lines);
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines[0], "Flow\tZinc\tGam value of Zinc\tLinear value of Zinc");
  EXPECT_EQ(lines[1], "1.00\t5.00\t5.00\t5.00");
  EXPECT_EQ(lines[2], "2.00\t7.00\t7.00\t7.00");
  EXPECT_TRUE(a.ShowLoess);
}

// R's pressure at a span of 30 % with five curves: the loess is fitted (its
// robust updates stop where they would leave the upper end without weight;
// values from tests/reference/plot/pressure_curves.R), and every line has
// as many fields as the header names, each under its own heading.
TEST(GraphDataTable, PressureFiveCurvesEachUnderItsHeading) {
  InstallQuantileLineFit();
  const TCsvTable t = ReadCsvFixture("plot/pressure_curves.csv");
  TAxes a;
  std::vector<double> x, y;
  for (const auto& row : t.Rows) {
    x.push_back(row[t.Column("x")]);
    y.push_back(row[t.Column("y")]);
  }
  SetGraph(a, x, {y});
  a.ShowLowess = a.ShowLoess = a.ShowLinear = a.ShowGam = a.ShowQuantile = true;
  a.Span = 0.3;
  a.GamDf = 3;
  TDecimals decimals(10);
  TStringList lines;
  a.GetDataTable(lines);
  ASSERT_EQ(lines.Count(), static_cast<int>(t.Rows.size()) + 1);
  const std::vector<std::string> header = Fields(lines[0]);
  EXPECT_EQ(header, (std::vector<std::string>{"Flow", "Zinc", "Loess value of Zinc", "Lowess value of Zinc",
                                              "Gam value of Zinc", "Linear value of Zinc",
                                              "Quantile value of Zinc"}));
  for (size_t r = 0; r < t.Rows.size(); ++r) {
    const std::vector<std::string> f = Fields(lines[static_cast<int>(r) + 1]);
    ASSERT_EQ(f.size(), header.size()) << r;
    EXPECT_NEAR(std::stod(f[2]), t.Rows[r][t.Column("loess")], 1e-8 * std::max(1.0, std::fabs(t.Rows[r][t.Column("loess")])))
        << r;
    EXPECT_NEAR_REL(std::stod(f[5]), t.Rows[r][t.Column("linear")], 1e-9) << r;
  }
  EXPECT_TRUE(a.ShowLoess);
}

// Each fitted column names its series: "Gam value0" told a reader neither
// which series nor, once a fit had failed, which column.
TEST(GraphDataTable, FittedColumnsNameTheirSeries) {
  TAxes a;
  SetGraph(a, {1, 2, 3, 4}, {{1, 2, 3, 4}, {4, 3, 2, 1}});
  a.ShowLinear = true;
  a.LegendNames[1] = "  ";
  a.SetYTitle("Metals");
  TDecimals decimals(2);
  TStringList lines;
  a.GetDataTable(lines);
  EXPECT_EQ(lines[0], "Flow\tZinc\t  \tLinear value of Zinc\tLinear value of Metals");
  a.SetYTitle("");
  lines.Clear();
  a.GetDataTable(lines);
  EXPECT_EQ(lines[0], "Flow\tZinc\t  \tLinear value of Zinc\tLinear value of series 2");
}

// The loess band that the graph draws (Showsd) is copied beside the curve
// at the graph's level, at the data's X (values from R:
// tests/reference/plot/pressure_band.R); without the band, no columns.
TEST(GraphDataTable, TheDrawnLoessBandIsCopiedAtItsLevel) {
  const TCsvTable t = ReadCsvFixture("plot/pressure_band.csv");
  for (const int level : {95, 90, 0}) {
    SCOPED_TRACE(level);
    TAxes a;
    std::vector<double> x, y;
    const TCsvTable data = ReadCsvFixture("plot/pressure_curves.csv");
    for (const auto& row : data.Rows) {
      x.push_back(row[data.Column("x")]);
      y.push_back(row[data.Column("y")]);
    }
    SetGraph(a, x, {y});
    a.ShowLoess = true;
    a.Showsd = level > 0;
    a.ConfidenceLevel = level > 0 ? level : 95;
    a.Span = 0.3;
    TDecimals decimals(10);
    TStringList lines;
    a.GetDataTable(lines);
    ASSERT_EQ(lines.Count(), static_cast<int>(t.Rows.size()) + 1);
    const std::vector<std::string> header = Fields(lines[0]);
    if (level == 0) {
      EXPECT_EQ(header, (std::vector<std::string>{"Flow", "Zinc", "Loess value of Zinc"}));
      continue;
    }
    const std::string l = std::to_string(level) + "%";
    ASSERT_EQ(header, (std::vector<std::string>{"Flow", "Zinc", "Loess value of Zinc",
                                                "Loess lower " + l + " limit of Zinc",
                                                "Loess upper " + l + " limit of Zinc"}));
    const std::string lower = "lower" + std::to_string(level), upper = "upper" + std::to_string(level);
    for (size_t r = 0; r < t.Rows.size(); ++r) {
      const std::vector<std::string> f = Fields(lines[static_cast<int>(r) + 1]);
      ASSERT_EQ(f.size(), header.size()) << r;
      // Limits near 0 at the lower end: compared on the scale of the band.
      const double scale = std::max(1.0, std::fabs(t.Rows[r][t.Column(upper)]));
      EXPECT_NEAR(std::stod(f[3]), t.Rows[r][t.Column(lower)], 1e-8 * scale) << r;
      EXPECT_NEAR(std::stod(f[4]), t.Rows[r][t.Column(upper)], 1e-8 * scale) << r;
    }
  }
}

// A long record's band is computed a block of points at a time (all at
// once it needs an n x n operator): the same limits as one prediction at
// every point, across the blocks' seams.
TEST(GraphDataTable, ALongRecordsBandEqualsOnePredictionAtEveryPoint) {
  constexpr int n = 600;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = i * 0.37;
    y[i] = std::sin(i * 0.05) * 10 + (i % 7) * 0.3;
  }
  TAxes a;
  SetGraph(a, x, {y});
  a.ShowLoess = a.Showsd = true;
  a.Span = 0.3;
  TDecimals decimals(10);
  TStringList lines;
  a.GetDataTable(lines);
  ASSERT_EQ(lines.Count(), n + 1);
  ASSERT_EQ(Fields(lines[0]).size(), 5u);

  TLoess engine;
  TDynamicDoubleDoublearray predictors(1);
  predictors[0] = a.XValues.Copy();
  ASSERT_TRUE(engine.Fit(a.YSeries[0].Copy(), predictors, 0.3, 1, false, TDynamicIntegerArray(),
                         TDynamicIntegerArray(), false, "interpolate", "approximate"));
  TDynamicDoubleArray fit, se, upper, lower;
  engine.Predict(predictors, true, fit, se);
  engine.ConfidenceLimits(fit, se, n, 0.95, upper, lower);
  for (int i = 0; i < n; ++i) {
    const std::vector<std::string> f = Fields(lines[i + 1]);
    ASSERT_EQ(f.size(), 5u) << i;
    // Written with 10 significant digits; the values are of the order of 10.
    EXPECT_NEAR(std::stod(f[3]), lower[i], 1e-8) << i;
    EXPECT_NEAR(std::stod(f[4]), upper[i], 1e-8) << i;
  }
}

// A seasonal graph places its points in one season year (1900); the table
// gives the dates they were taken, which the sort by X carries along.
TEST(GraphDataTable, ASeasonalGraphCopiesTheDatesItsPointsWereTaken) {
  TAxes a;
  SetGraph(a, {EncodeDate(1900, 7, 15), EncodeDate(1900, 3, 1), EncodeDate(1900, 12, 31)}, {{1, 2, 3}});
  a.GraphKind = gkSeasonal;
  a.DateAxis = true;
  a.DateFormat = "d/m/yyyy";
  a.Dates = TDynamicDateArray{EncodeDate(1987, 7, 15), EncodeDate(2003, 3, 1), EncodeDate(1999, 12, 31)};
  a.SortByX();
  TDecimals decimals(2);
  TStringList lines;
  a.GetDataTable(lines);
  ASSERT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines[0], "Date\tZinc");
  EXPECT_EQ(lines[1], "1/3/2003\t2.00");
  EXPECT_EQ(lines[2], "15/7/1987\t1.00");
  EXPECT_EQ(lines[3], "31/12/1999\t3.00");
  // A seasonal graph without its dates gives its X, as before.
  a.Dates = TDynamicDateArray();
  lines.Clear();
  a.GetDataTable(lines);
  EXPECT_EQ(lines[1], "1/3/1900\t2.00");
}

TEST(GraphDataTable, ALineWithoutSpreadInXIsTheLevelOfY) {
  TAxes a;
  SetGraph(a, {2, 2, 2}, {{1, 2, 3}});
  a.ShowLinear = a.ShowLogLog = true;
  TDecimals decimals(2);
  TStringList lines;
  a.GetDataTable(lines);
  ASSERT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines[1], "2.00\t1.00\t1.82\t2.00");  // geometric and arithmetic means
  EXPECT_EQ(lines[3], "2.00\t3.00\t1.82\t2.00");
}

TEST(GraphDataTable, DatesInTheGraphsOwnFormat) {
  // A two-digit year only where it reads back as the same year.
  for (const auto& [format, date, text] : {std::tuple{"yyyy-mm-dd", EncodeDate(2005, 1, 15), "2005-01-15"},
                                           {"d/m/yy", EncodeDate(2005, 1, 15), "15/1/05"},
                                           {"d/m/yy", EncodeDate(1875, 7, 1), "1/7/1875"}}) {
    TAxes a;
    SetGraph(a, {date}, {{0.5}});
    a.DateAxis = true;
    a.DateFormat = format;
    const std::string shortFormat = ShortDateFormat;
    const char separator = DateSeparator;
    TDecimals decimals(2);
    TStringList lines;
    a.GetDataTable(lines);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[0], "Date\tZinc");
    EXPECT_EQ(lines[1], std::string(text) + "\t0.50");
    EXPECT_EQ(ShortDateFormat, shortFormat);
    EXPECT_EQ(DateSeparator, separator);
  }
}

TEST(SmoothedCurve, AnXYGraphSmoothsItsFirstSeries) {
  const TCsvTable t = ReadCsvFixture("plot/data_table.csv");
  TAxes a;
  LoadGraph(a, t);
  a.SetYTitle("Zinc");
  a.Span = 0.75;
  TMemoryStream stream;
  WriteSmoothedCurve(a, stream, ',');
  std::vector<std::string> lines;
  std::stringstream ss(stream.DataString());
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), t.Rows.size() + 1);
  EXPECT_EQ(lines[0], "Flow,Smoothed Zinc\r");
  for (size_t r = 0; r < t.Rows.size(); ++r) {
    const std::string& line = lines[r + 1];
    const size_t comma = line.find(',');
    ASSERT_NE(comma, std::string::npos);
    // Two decimals.
    EXPECT_NEAR(std::stod(line.substr(0, comma)), t.Rows[r][t.Column("x")], 0.0051) << r;
    EXPECT_NEAR(std::stod(line.substr(comma + 1)), t.Rows[r][t.Column("lowess0")], 0.0051) << r;
  }
}

}  // namespace
