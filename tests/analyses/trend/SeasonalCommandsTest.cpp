// The seasonally adjusted trend and equivalence tests and the seasonal
// variation plot end to end through the main window: fixture files loaded,
// the dialogs answered through the scripted modal interface, the graphs and
// the result log compared with R (tests/reference/trend/seasonal_commands.R
// and seasonal_adjustment.R) and with golden files.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <set>

#include "CellValues.h"
#include "CsvFixture.h"
#include "DateTime.h"
#include "GamOptionsDlg.h"
#include "Graph.h"
#include "MemorySettingsStore.h"
#include "NumEdits.h"
#include "QuilloraneMain.h"
#include "ReportText.h"
#include "SeasonDlg.h"
#include "SeasonalDialogs.h"
#include "StartUp.h"
#include "StringList.h"
#include "TestModalUI.h"
#include "Tolerance.h"
#include "ui_SeasonDlg.h"

namespace {
// Agreement of the whole chain with R when the seasonal curve is a line:
// only rounding separates the two.
constexpr double ExactChain = 1e-9;
// The GAM curve: the backfitting converges to 1e-5 in R as here, and the
// df search measured agreement to about 1e-6 relative.
constexpr double GamChain = 1e-6;
// Numbers read back from report lines of 10 significant digits.
constexpr double Printed = 1e-8;

class SeasonalCommands : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSharedSettings();
    CreateStartupForms(forms);
    SavedDecimals = Decimals;
    Decimals = 6;
    Main->ScatterSheet->setContentsMargins(0, 0, 0, 0);
  }
  void TearDown() override {
    forms.FreeAll();
    Decimals = SavedDecimals;
  }
  void Open(const std::string& fixture) {
    ui.AnswerOpen(TestDataPath(fixture));
    Main->OpenItem->trigger();
    ASSERT_TRUE(ui.Messages.empty());
  }
  static std::string Log() {
    std::string lines;
    for (int i = 0; i < Main->ResultLog->Count(); ++i)
      lines += std::to_string(Main->ResultLog->Kind(i)) + " " + (*Main->ResultLog)[i] + "\n";
    return lines;
  }
  // The first log line that starts with the prefix, without it.
  static std::string LineAfter(const std::string& prefix) {
    for (int i = 0; i < Main->ResultLog->Count(); ++i) {
      const std::string line = (*Main->ResultLog)[i];
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    ADD_FAILURE() << "no line " << prefix;
    return "";
  }
  // The probability of the first log line that starts with the prefix.
  static double PAfter(const std::string& prefix) {
    const std::string rest = LineAfter(prefix);
    const size_t at = rest.find("P = ");
    return at == std::string::npos ? -1 : std::stod(rest.substr(at + 4));
  }
  static void ExpectGolden(const std::string& text, const std::string& name) {
    std::ifstream in(TestDataPath("trend/seasonal/" + name));
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(text, s.str()) << name;
    if (text != s.str()) std::ofstream(name + ".actual") << text;
  }
  static std::vector<TGraph*> Graphs() {
    const QList<TGraph*> list = Main->ScatterSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly);
    return std::vector<TGraph*>(list.begin(), list.end());
  }
  static std::string Tab() {
    return Main->MainPage->tabText(Main->MainPage->indexOf(Main->ScatterSheet)).toStdString();
  }
  // What the commands set on each graph, with the ends of its points.
  static std::string Dump() {
    std::ostringstream s;
    s.precision(8);
    for (const TGraph* g : Graphs()) {
      const TAxes& a = *g->Axes;
      const int n = a.XValues.Length();
      s << "graph " << g->PageIndex << " '" << g->GraphName << "' groups=" << g->GroupCount << " rect " << g->x()
        << " " << g->y() << " " << g->width() << " " << g->height() << "\nkind=" << static_cast<int>(a.GraphKind)
        << " date=" << a.DateAxis << " step=" << static_cast<int>(a.DateStep) << " labels=" << a.Xlabel
        << " legend=" << a.Legend << " points=" << a.ShowPoints << " lines=" << a.SeriesLines
        << " gam=" << a.ShowGam << "/" << a.GamDf << " linear=" << a.ShowLinear << " nofit=" << a.NoFitReport
        << " nologlog=" << a.NoLogLog << "\ntitle=" << a.Title << "|group=" << a.GroupTitle << "|x=" << a.XTitle
        << "|y=" << a.YTitle << "\n";
      for (int i = 0; i < a.LegendNames.Length(); ++i)
        s << "series " << a.LegendNames[i] << " symbol " << a.LegendSymbols[i] << "\n";
      s << "categories " << a.Categories.Length() << " groups";
      for (const std::string& name : a.GroupNames) s << " " << name;
      s << " sets " << a.PointGroups.Length() << "\n";
      for (int i : {0, n - 1}) {
        if (n == 0) break;
        // Whole years: the seasonal dates lie in 1900 and 1901.
        s << "point " << FormatDate(a.XValues[i], "d/mm/yyyy");
        for (const auto& y : a.YSeries) s << " " << y[i];
        for (const auto& z : a.ZSeries) s << " z" << z[i];
        s << "\n";
      }
      s << "n=" << n << " yrange " << a.YMin << " " << a.YMax << "\n";
    }
    return s.str();
  }
  static void Select(QListWidget* list, const std::string& text) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().toStdString() == text) list->item(i)->setSelected(true);
  }
  static std::vector<std::string> Texts(const QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
  }
  static void SetMonth(TSeasonalOptionsDlg& d, QComboBox* box, int month) {
    box->setCurrentIndex(month);
    d.StartMonthChange();
  }
  // The trend dialog: Temp analysed (the only date is chosen at once),
  // optionally by Site, with the first month and bounds.
  void AnswerTrend(bool bySite, int month, const char* upper, const char* lower) {
    ui.AnswerModal([=](TModalForm& form) {
      auto& d = static_cast<TSeasonTrendDlg&>(form);
      EXPECT_EQ(Texts(d.XList), std::vector<std::string>{"Date"});
      Select(d.VarList, "Temp");
      d.YBtnClick();
      if (bySite) {
        Select(d.VarList, "Site");
        d.GrpBtnClick();
      }
      SetMonth(d, d.StartMonth, month);
      d.edtUpper->setText(upper);
      d.edtLower->setText(lower);
      return static_cast<int>(mrOk);
    });
  }
  void AnswerEquivalence(bool bySite, const char* upper, const char* lower, int reference = 0) {
    ui.AnswerModal([=](TModalForm& form) {
      auto& d = static_cast<TSeasonallyAdjustedEquivalenceDlg&>(form);
      EXPECT_EQ(Texts(d.Dlist), std::vector<std::string>{"Date"});
      EXPECT_FALSE(d.DateList->isVisibleTo(&d));
      Select(d.VarList, "Temp");
      d.IncludeXBtnClick();
      Select(d.VarList, "Site");
      d.YBtnClick();
      (void)bySite;
      SetMonth(d, d.StartMonth, 6);
      d.ReferenceSite->setCurrentIndex(reference);
      d.edtUpper->setText(upper);
      d.edtLower->setText(lower);
      return static_cast<int>(mrOk);
    });
  }
  TScopedMemorySettings settings;
  TTestModalUI ui;
  TApplicationForms forms;
  int SavedDecimals = 2;
};
}  // namespace

// The Nottingham temperatures, season year from July, bounds of 0.1% per
// year: the seasonal graph holds the values at their seasonal dates, the
// trend graph the values less the 7-df GAM curve (R's gam); with the curve
// switched to a line, the report again agrees with R's lm and pt.
TEST_F(SeasonalCommands, TrendTestAgainstR) {
  Open("trend/seasonal/nottem_sites.csv");
  AnswerTrend(false, 6, "0.1%", "-0.1%");
  Main->Seasonalitytest1->trigger();
  EXPECT_TRUE(ui.MessageTexts().empty());
  EXPECT_EQ(Tab(), "Seasonal plot");
  const auto graphs = Graphs();
  ASSERT_EQ(graphs.size(), 2u);
  TGraph& s = *graphs[0];
  TGraph& t = *graphs[1];
  const TCsvTable r = ReadCsvFixture("trend/seasonal_nottem_r.csv");
  const TCsvTable scalars = ReadCsvFixture("trend/seasonal_nottem_r_scalars.csv");
  ASSERT_EQ(t.Axes->XValues.Length(), static_cast<int>(r.Rows.size()));
  std::vector<double> seasonal;
  double mean = 0;
  for (const auto& row : r.Rows) seasonal.push_back(row[0]);
  std::sort(seasonal.begin(), seasonal.end());
  const TCsvTable data = ReadCsvFixture("trend/series_nottem.csv");
  for (const auto& row : data.Rows) mean += row[1] / data.Rows.size();
  for (size_t i = 0; i < r.Rows.size(); ++i) {
    EXPECT_EQ(s.Axes->XValues[static_cast<int>(i)], seasonal[i]);
    EXPECT_NEAR_REL(t.Axes->YSeries[0][static_cast<int>(i)], mean + data.Rows[i][1] - r.Rows[i][2], GamChain);
    EXPECT_EQ(t.Axes->ZSeries[0][static_cast<int>(i)], data.Rows[i][1]);
  }
  ExpectGolden(Log(), "trend_gam.log");
  ExpectGolden(Dump(), "trend_gam.dump");

  // Ten significant digits in the report's numbers.
  Decimals = 12;
  s.Axes->ShowGam = false;
  s.Axes->ShowLinear = true;
  Main->ResultLog->Clear();
  Main->WriteDeseasonalisedTrendReport(s, t);
  for (size_t i = 0; i < r.Rows.size(); ++i)
    EXPECT_NEAR_REL(t.Axes->YSeries[0][static_cast<int>(i)], r.Rows[i][1], ExactChain);
  const auto& x = scalars.Rows[0];
  EXPECT_NEAR_REL(t.Axes->LinearP, x[scalars.Column("p")], ExactChain);
  // Slope per year, its standard error and the TOST probabilities.
  std::istringstream table(LineAfter("Temp~"));
  std::string years, slope, se;
  std::getline(table, years, '~');
  std::getline(table, slope, '~');
  std::getline(table, se, '~');
  EXPECT_NEAR_REL(std::stod(slope), x[scalars.Column("slope")] * 365.25, Printed);
  EXPECT_NEAR_REL(std::stod(se), x[scalars.Column("se")] * 365.25, Printed);
  EXPECT_NEAR_REL(PAfter("H{\\sub 0}"), x[scalars.Column("p")], Printed);
  EXPECT_NEAR_REL(PAfter("H{\\sub i}"), x[scalars.Column("phi")], Printed);
  EXPECT_NEAR_REL(PAfter("H{\\sub e}"), x[scalars.Column("phe")], Printed);
  ExpectGolden(Log(), "trend_linear.log");
}

// The seasonal curve switched to lowess (40 %, two robustness iterations),
// loess (40 %) or a log-log line: both reports remove that curve and agree
// with R's lowess, loess and lm (tests/reference/trend/seasonal_curves.R).
TEST_F(SeasonalCommands, OtherSeasonalCurvesAgainstR) {
  const TCsvTable r = ReadCsvFixture("trend/seasonal/curves_r.csv");
  const char* curves[] = {"lowess", "loess", "loglog"};
  const auto setCurve = [](TAxes& a, int curve) {
    a.ShowGam = false;
    a.Span = 0.4;
    a.LowessIterations = 2;
    a.ShowLowess = curve == 0;
    a.ShowLoess = curve == 1;
    a.ShowLogLog = curve == 2;
  };
  const auto number = [](const std::string& cells, int index) {
    std::istringstream s(cells);
    std::string cell;
    for (int k = 0; k <= index; ++k) std::getline(s, cell, '~');
    return std::stod(cell);
  };
  Open("trend/seasonal/nottem_sites.csv");
  Decimals = 12;  // ten significant digits in the report's numbers
  AnswerTrend(false, 6, "0.1%", "-0.1%");
  Main->Seasonalitytest1->trigger();
  ASSERT_EQ(Graphs().size(), 2u);
  TGraph& s = *Graphs()[0];
  TGraph& t = *Graphs()[1];
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(curves[c]);
    const auto& x = r.Rows[static_cast<size_t>(c)];
    setCurve(*s.Axes, c);
    Main->ResultLog->Clear();
    Main->WriteDeseasonalisedTrendReport(s, t);
    EXPECT_NE(Log().find(c == 2 ? "log-log linear regression" : c == 1 ? "2D loess smoother (40 % of points)"
                                                                       : "lowess smoother (40 % of points)"),
              std::string::npos);
    const std::string row = LineAfter("Temp~");
    EXPECT_NEAR_REL(number(row, 1), x[r.Column("slope")] * 365.25, Printed);
    EXPECT_NEAR_REL(number(row, 2), x[r.Column("se")] * 365.25, Printed);
    EXPECT_NEAR_REL(PAfter("H{\\sub 0}"), x[r.Column("p")], Printed);
    EXPECT_NEAR_REL(PAfter("H{\\sub i}"), x[r.Column("phi")], Printed);
    EXPECT_NEAR_REL(PAfter("H{\\sub e}"), x[r.Column("phe")], Printed);
  }

  Main->ResultLog->Clear();
  AnswerEquivalence(false, "1", "-1");
  Main->Seasonallyadjustedindependent1->trigger();
  ASSERT_EQ(Graphs().size(), 1u);
  TGraph& g = *Graphs()[0];
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(curves[c]);
    const auto& x = r.Rows[static_cast<size_t>(c)];
    setCurve(*g.Axes, c);
    Main->ResultLog->Clear();
    ASSERT_TRUE(Main->WriteSeasonallyAdjustedEquivalenceReport(g));
    EXPECT_NEAR_REL(number(LineAfter("t,df~"), 0), x[r.Column("t")], Printed);
    EXPECT_NEAR_REL(PAfter("H{\\sub 0}"), x[r.Column("tp")], Printed);
    EXPECT_NEAR_REL(number(LineAfter("Means~"), 0), x[r.Column("mean_a")], Printed);
    EXPECT_NEAR_REL(number(LineAfter("Means~"), 1), x[r.Column("mean_b")], Printed);
    EXPECT_NEAR_REL(number(LineAfter("SD~"), 0), x[r.Column("sd_a")], Printed);
    EXPECT_NEAR_REL(number(LineAfter("SD~"), 1), x[r.Column("sd_b")], Printed);
    EXPECT_NEAR_REL(PAfter("H{\\sub i}"), x[r.Column("tost")], Printed);
  }
}

// Three sites and a fourth name ("a") that differs from "A" only by case:
// "a" gets no rows, so it is reported and the later site is still drawn;
// the row without a value is counted. Six graphs, one report per site.
TEST_F(SeasonalCommands, TrendTestPerSiteGoesOnAfterAnEmptyGroup) {
  Open("trend/seasonal/three_sites.csv");
  Main->MainPage->currentWidget()->resize(1000, 500);
  AnswerTrend(true, 0, "", "");
  Main->Seasonalitytest1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"1 missing value"});
  EXPECT_EQ(Graphs().size(), 6u);
  const std::string log = Log();
  EXPECT_NE(log.find("No data for Temp"), std::string::npos);
  EXPECT_LT(log.find("analysis Group A"), log.find("analysis Group B"));
  EXPECT_LT(log.find("analysis Group B"), log.find("analysis Group C"));
  // No bounds: no limits line, no verdict, only the H0 row.
  EXPECT_EQ(log.find("Equivalence limits"), std::string::npos);
  EXPECT_EQ(log.find("H{\\sub i}"), std::string::npos);
  ExpectGolden(log, "trend_sites.log");
  ExpectGolden(Dump(), "trend_sites.dump");
}

// Beside a site of 96 monthly values, sites of one and of two values: too
// few to test, so their seasonal curve is not fitted either. Fitting it
// raised "Zero degrees of freedom" boxes while the graphs were drawn, the
// two-value site's report named a 7-df GAM that had failed, and its graph
// drew a line through its two points. Now no box at all, no curve on their
// seasonal graphs (residuals about their mean) nor a trend line on their
// deseasonalised ones, and their reports say once why they were not tested.
TEST_F(SeasonalCommands, SitesTooSmallToTestGetNoSeasonalCurve) {
  Open("trend/seasonal/small_groups.csv");
  Main->MainPage->currentWidget()->resize(1000, 500);
  AnswerTrend(true, 0, "", "");
  Main->Seasonalitytest1->trigger();
  const auto graphs = Graphs();
  ASSERT_EQ(graphs.size(), 6u);
  for (TGraph* g : graphs) {
    g->resize(400, 300);
    (void)g->grab();
    EXPECT_TRUE(g->Axes->PendingMessages.empty()) << g->PageIndex;
  }
  QApplication::processEvents();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{});
  EXPECT_TRUE(graphs[0]->Axes->ShowGam);
  for (int site : {1, 2}) {
    SCOPED_TRACE(site);
    const TAxes& s = *graphs[2 * site]->Axes;
    EXPECT_FALSE(s.ShowGam || s.ShowLowess || s.ShowLoess || s.ShowLinear || s.ShowLogLog);
    const int n = s.XValues.Length();
    ASSERT_EQ(n, site);
    double mean = 0;
    for (int i = 0; i < n; ++i) mean += s.YSeries[0][i] / n;
    for (int i = 0; i < n; ++i) EXPECT_NEAR(s.YSeries[1][i], s.YSeries[0][i] - mean, 1e-12);
    // The trend graph keeps the values as read, without a line.
    const TAxes& t = *graphs[2 * site + 1]->Axes;
    EXPECT_FALSE(t.ShowLinear || t.ShowGam);
    for (int i = 0; i < n; ++i) EXPECT_EQ(t.YSeries[0][i], t.ZSeries[0][i]);
  }
  const std::string log = Log();
  EXPECT_NE(log.find("analysis Group A"), std::string::npos);
  for (const char* site : {"B", "C"}) {
    EXPECT_EQ(log.find(std::string("analysis Group ") + site), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("Equivalence test of deseasonalised slope Group ") + site), std::string::npos);
  }
  const std::string one = "0 Not tested: 1 value, at least 3 are needed, so no seasonal curve is fitted\n";
  const std::string two = "0 Not tested: 2 values, at least 3 are needed, so no seasonal curve is fitted\n";
  EXPECT_NE(log.find(one), std::string::npos) << log;
  EXPECT_NE(log.find(two), std::string::npos) << log;
  int why = 0;
  for (size_t at = log.find("Not tested"); at != std::string::npos; at = log.find("Not tested", at + 1)) ++why;
  EXPECT_EQ(why, 2);
  EXPECT_EQ(log.find("degrees of freedom", log.find("Group B")), std::string::npos) << log;
}

// The season year from April: January to March come after December. The
// hidden limits are not checked, so an old invalid bound does not keep the
// dialog shut, and the trend test shows them again.
TEST_F(SeasonalCommands, SeasonalVariationPlot) {
  Open("trend/seasonal/nottem_sites.csv");
  SeasonTrendDlg->edtUpper->setText("abc");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TSeasonTrendDlg&>(form);
    EXPECT_TRUE(d.GroupBox2->isHidden());
    Select(d.VarList, "Temp");
    d.YBtnClick();
    SetMonth(d, d.StartMonth, 3);
    return static_cast<int>(mrOk);
  });
  Main->Seasonalplot2->trigger();
  EXPECT_TRUE(ui.MessageTexts().empty());
  EXPECT_FALSE(SeasonTrendDlg->GroupBox2->isHidden());
  EXPECT_EQ(Main->ResultLog->Count(), 0);
  ASSERT_EQ(Graphs().size(), 1u);
  const TAxes& a = *Graphs()[0]->Axes;
  EXPECT_EQ(DateToStr(a.XValues[0]), DateToStr(EncodeDate(1900, 4, 15)));
  EXPECT_EQ(DateToStr(a.XValues[a.XValues.Length() - 1]), DateToStr(EncodeDate(1901, 3, 15)));
  // Each month's label stands at the month's start on the points' axis.
  ASSERT_EQ(a.CategoryDates.Length(), 12);
  for (int i = 0; i < 12; ++i) {
    const int month = (3 + i) % 12 + 1;
    EXPECT_EQ(a.Categories[i], LongMonthNames[month - 1]);
    EXPECT_EQ(a.CategoryDates[i], EncodeDate(month < 4 ? 1901 : 1900, month, 1)) << i;
  }
  EXPECT_EQ(a.DateTicks().size(), 12u);
  ExpectGolden(Dump(), "plot_april.dump");
}

// The plot places every value in one season year (1900); its copied data
// gave those dates. Each value comes with the date it was taken, as read.
TEST_F(SeasonalCommands, CopiedSeasonalDataKeepsTheDatesTaken) {
  Open("trend/seasonal/nottem_sites.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TSeasonTrendDlg&>(form);
    Select(d.VarList, "Temp");
    d.YBtnClick();
    SetMonth(d, d.StartMonth, 3);
    return static_cast<int>(mrOk);
  });
  Main->Seasonalplot2->trigger();
  ASSERT_EQ(Graphs().size(), 1u);
  TStringList table;
  Graphs()[0]->Axes->GetDataTable(table);
  std::multiset<std::pair<double, long long>> copied, read;
  for (int i = 1; i < table.Count(); ++i) {
    const std::string line = table[i];
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    copied.emplace(ParseDateCell(line.substr(0, tab)), std::llround(std::stod(line.substr(tab + 1)) * 10));
  }
  std::ifstream file(TestDataPath("trend/seasonal/nottem_sites.csv"));
  std::string row;
  std::getline(file, row);
  while (std::getline(file, row)) {
    std::stringstream fields(row);
    std::string date, site, temp;
    std::getline(fields, date, ',');
    std::getline(fields, site, ',');
    std::getline(fields, temp, ',');
    read.emplace(ParseDateCell(date), std::llround(std::stod(temp) * 10));
  }
  EXPECT_EQ(read.size(), 240u);
  EXPECT_EQ(copied, read);
}

// A season left out in the season dialog takes its rows out of the plot.
TEST_F(SeasonalCommands, SeasonalVariationPlotLeavesOutExcludedSeasons) {
  Open("trend/seasonal/nottem_sites.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TSeasonTrendDlg&>(form);
    Select(d.VarList, "Temp");
    d.YBtnClick();
    SetMonth(d, d.StartMonth, 0);
    d.Button3Click();
    return static_cast<int>(mrOk);
  });
  ui.AnswerModal([](TModalForm&) {
    for (QCheckBox* box : SeasonDlg->Form()->PageControl1->currentWidget()->findChildren<QCheckBox*>())
      if (box->property("tag").toInt() == 2) box->click();
    return static_cast<int>(mrOk);
  });
  Main->Seasonalplot2->trigger();
  ASSERT_EQ(Graphs().size(), 1u);
  const TAxes& a = *Graphs()[0]->Axes;
  EXPECT_EQ(a.XValues.Length(), 220);
  for (double x : a.XValues) EXPECT_NE(DateToStr(x).substr(3, 2), "02");
}

// Two sites sharing the cycle: the adjusted values compared with R's t test
// of equal variances and the two one-sided tests against -1 and 1.
TEST_F(SeasonalCommands, EquivalenceOfTwoSitesAgainstR) {
  Open("trend/seasonal/nottem_sites.csv");
  Decimals = 12;  // ten significant digits in the report's numbers
  AnswerEquivalence(false, "1", "-1");
  Main->Seasonallyadjustedindependent1->trigger();
  EXPECT_TRUE(ui.MessageTexts().empty());
  EXPECT_EQ(Tab(), "Seasonal adjustment plot");
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->ResultSheet);
  const TCsvTable r = ReadCsvFixture("trend/seasonal/sites_r.csv");
  const auto& x = r.Rows[0];
  const std::string tdf = LineAfter("t,df~");
  // The engine writes the size of t.
  EXPECT_NEAR_REL(std::stod(tdf), std::abs(x[r.Column("t")]), GamChain);
  EXPECT_EQ(tdf.substr(tdf.find(',') + 1, 3), "238");
  EXPECT_NEAR_REL(PAfter("H{\\sub 0}"), x[r.Column("p")], GamChain);
  std::istringstream means(LineAfter("Means~"));
  std::string a, b;
  std::getline(means, a, '~');
  std::getline(means, b, '~');
  EXPECT_NEAR_REL(std::stod(a), x[r.Column("mean_a")], GamChain);
  EXPECT_NEAR_REL(std::stod(b), x[r.Column("mean_b")], GamChain);
  EXPECT_NEAR_REL(PAfter("H{\\sub i}"), x[r.Column("tost")], GamChain);
  ExpectGolden(Log(), "equivalence_sites.log");
  ExpectGolden(Dump(), "equivalence_sites.dump");
}

// The sets split at a date of the Date column (a date column could not be
// chosen to define the sets): the values dated on or before 30/06/1925
// against the later ones, after the same seasonal curve, equal R's t test
// and TOST (tests/reference/trend/seasonal_commands.R).
TEST_F(SeasonalCommands, EquivalenceSplitAtADateAgainstR) {
  Open("trend/seasonal/nottem_sites.csv");
  Decimals = 12;
  ui.AnswerModal([this](TModalForm& form) {
    auto& d = static_cast<TSeasonallyAdjustedEquivalenceDlg&>(form);
    EXPECT_EQ(Texts(d.VarList), (std::vector<std::string>{"Date", "Site", "Temp"}));
    EXPECT_FALSE(d.DatePick->isEnabled());
    Select(d.VarList, "Temp");
    d.IncludeXBtnClick();
    Select(d.VarList, "Site");
    d.YBtnClick();
    EXPECT_FALSE(d.DatePick->isEnabled());
    EXPECT_EQ(d.ReferenceSite->itemText(0).toStdString(), "Grouping variable of first data item");
    Select(d.Ylist, "Site");
    d.YBtnClick();  // Site goes back
    Select(d.VarList, "Date");
    d.YBtnClick();
    EXPECT_EQ(Texts(d.Ylist), std::vector<std::string>{"Date"});
    EXPECT_TRUE(d.DatePick->isEnabled());
    EXPECT_TRUE(d.DateLabel->isEnabled());
    EXPECT_EQ(d.ReferenceSite->itemText(0).toStdString(), "Data on or before the date split");
    EXPECT_EQ(d.ReferenceSite->itemText(1).toStdString(), "Data after the date split");
    // The picker spans the column's dates and starts at their midpoint.
    EXPECT_EQ(d.DatePick->minimumDate(), QDate(1920, 1, 15));
    EXPECT_EQ(d.DatePick->maximumDate(), QDate(1939, 12, 15));
    EXPECT_NEAR(d.SplitDate(), (EncodeDate(1920, 1, 15) + EncodeDate(1939, 12, 15)) / 2, 1);
    // Moved back and in again: no split while the column is out, nor its
    // sides offered as the reference set.
    Select(d.Ylist, "Date");
    d.YBtnClick();
    EXPECT_FALSE(d.DatePick->isEnabled());
    EXPECT_EQ(d.ReferenceSite->itemText(0).toStdString(), "Grouping variable of first data item");
    Select(d.VarList, "Date");
    d.YBtnClick();
    d.SetSplitDate(EncodeDate(1925, 6, 30));
    SetMonth(d, d.StartMonth, 6);
    d.edtUpper->setText("1");
    d.edtLower->setText("-1");
    return static_cast<int>(mrOk);
  });
  Main->Seasonallyadjustedindependent1->trigger();
  EXPECT_TRUE(ui.MessageTexts().empty());
  ASSERT_EQ(Graphs().size(), 1u);
  const TDynamicStringArray& sets = Graphs()[0]->Axes->GroupNames;
  EXPECT_EQ(std::vector<std::string>(sets.begin(), sets.end()), (std::vector<std::string>{"<= 30/06/1925", "> 30/06/1925"}));
  const TCsvTable r = ReadCsvFixture("trend/seasonal/date_split_r.csv");
  const auto& x = r.Rows[0];
  EXPECT_EQ(UnescapeReportText(LineAfter("Grouping variable~")).rfind("<= 30/06/1925~> 30/06/1925|", 0), 0u);
  EXPECT_EQ(LineAfter("N~"), std::to_string(int(x[r.Column("n_a")])) + "~" + std::to_string(int(x[r.Column("n_b")])));
  const std::string tdf = LineAfter("t,df~");
  EXPECT_NEAR_REL(std::stod(tdf), std::abs(x[r.Column("t")]), GamChain);
  EXPECT_EQ(tdf.substr(tdf.find(',') + 1, 3), "238");
  EXPECT_NEAR_REL(PAfter("H{\\sub 0}"), x[r.Column("p")], GamChain);
  std::istringstream means(LineAfter("Means~"));
  std::string a, b;
  std::getline(means, a, '~');
  std::getline(means, b, '~');
  EXPECT_NEAR_REL(std::stod(a), x[r.Column("mean_a")], GamChain);
  EXPECT_NEAR_REL(std::stod(b), x[r.Column("mean_b")], GamChain);
  EXPECT_NEAR_REL(PAfter("H{\\sub i}"), x[r.Column("tost")], GamChain);
}

// The checks of the set column: a column of three sets stops the command.
TEST_F(SeasonalCommands, EquivalenceNeedsExactlyTwoSets) {
  Open("trend/seasonal/three_sites.csv");
  AnswerEquivalence(false, "", "");
  Main->Seasonallyadjustedindependent1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"More than two groups in Site"});
  EXPECT_TRUE(Graphs().empty());
  EXPECT_TRUE(Main->SelectedColumns.Empty());
}

// Without a date column the error box ends the command and the lists stay
// due for a refill, so the next use looks at the data again.
TEST_F(SeasonalCommands, NoDateColumnKeepsTheRefillDue) {
  Open("trend/commands/nodate.csv");
  const std::string message =
      "Data file must contain at least one recognised date variable for this analysis\r"
      "See help file for possible date formats";
  for (QAction* command : {Main->Seasonalitytest1, Main->Seasonalplot2, Main->Seasonallyadjustedindependent1}) {
    ui.Messages.clear();
    command->trigger();
    command->trigger();
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{message, message}));
  }
  EXPECT_TRUE(SeasonTrendDlg->DataChanged);
  EXPECT_TRUE(SeasonallyAdjustedEquivalenceDlg->DataChanged);
}

// The bound checks of both dialogs at OK.
TEST_F(SeasonalCommands, DialogBoundChecks) {
  Open("trend/seasonal/nottem_sites.csv");
  TSeasonTrendDlg& trend = *SeasonTrendDlg;
  TSeasonallyAdjustedEquivalenceDlg& eq = *SeasonallyAdjustedEquivalenceDlg;
  for (TPlotVariablesDlg* d : {static_cast<TPlotVariablesDlg*>(&trend), static_cast<TPlotVariablesDlg*>(&eq)}) {
    d->Kinds = Main->Kinds();
    d->FillLists(*Main->ColumnList, true, false);
    d->FormShow();
  }
  Select(trend.VarList, "Temp");
  trend.YBtnClick();
  Select(eq.VarList, "Temp");
  eq.IncludeXBtnClick();
  Select(eq.VarList, "Site");
  eq.YBtnClick();
  const std::string mixed = "Upper and lower bounds must both be specified as % or valid numbers";
  struct TCase {
    bool Equivalence;
    const char *Upper, *Lower;
    bool Closes;
    std::vector<std::string> Messages;
    double UpperBound, LowerBound;
    bool Percent;
  } cases[] = {
      {false, "5", "-5", true, {}, 5, -5, false},
      {false, "5%", "-5%", true, {}, 5, -5, true},
      {false, "5%", "-5", false, {mixed}, 5, -5, false},
      {false, "abc", "-5", false, {"Upper bound must be a valid number"}, 0, -5, false},
      {false, " ", "", true, {}, 0, 0, false},
      {true, "5", "-5", true, {}, 5, -5, false},
      {true, "5%", "-5", false, {mixed}, 5, -5, false},
      {true, "5", "5", false,
       {"Upper and lower bounds are the same - lower bound should be specified as a negative number",
        "Warning - lower bound is greater than zero."},
       5, 5, false},
      {true, "5", "2", true, {"Warning - lower bound is greater than zero."}, 5, 2, false},
      {true, "", "", true, {}, 0, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Upper) + " / " + c.Lower + (c.Equivalence ? " equivalence" : " trend"));
    ui.Messages.clear();
    TSeasonalOptionsDlg& d = c.Equivalence ? static_cast<TSeasonalOptionsDlg&>(eq) : trend;
    QLineEdit* upper = c.Equivalence ? eq.edtUpper : trend.edtUpper;
    QLineEdit* lower = c.Equivalence ? eq.edtLower : trend.edtLower;
    upper->setText(c.Upper);
    lower->setText(c.Lower);
    EXPECT_EQ(d.CloseQuery(mrOk), c.Closes);
    EXPECT_EQ(ui.MessageTexts(), c.Messages);
    if (!c.Closes) continue;
    EXPECT_EQ(d.UpperBound, c.UpperBound);
    EXPECT_EQ(d.LowerBound, c.LowerBound);
    EXPECT_EQ(d.BoundsArePercent, c.Percent);
  }
  // Without a date column chosen the equivalence dialog stays open.
  eq.Dlist->item(0)->setSelected(true);
  eq.DBtnClick();
  ASSERT_EQ(eq.Dlist->count(), 0);
  ui.Messages.clear();
  EXPECT_FALSE(eq.CloseQuery(mrOk));
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"No variables selected for analysis"});
}

// The move buttons as a user meets them: on show each reads ">" and can be
// pressed while columns are offered; a pressed one moves the selected column
// and then reads "<".
TEST_F(SeasonalCommands, MoveButtonsFollowTheirLists) {
  Open("trend/seasonal/nottem_sites.csv");
  auto expectOpen = [](const QPushButton* b) {
    EXPECT_EQ(b->text().toStdString(), ">") << b->objectName().toStdString();
    EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  };
  ui.AnswerModal([&](TModalForm& form) {
    auto& d = static_cast<TSeasonTrendDlg&>(form);
    expectOpen(d.Ybtn);
    expectOpen(d.GrpBtn);
    Select(d.VarList, "Temp");
    d.Ybtn->click();
    Select(d.VarList, "Site");
    d.GrpBtn->click();
    EXPECT_EQ(Texts(d.Ylist), std::vector<std::string>{"Temp"});
    EXPECT_EQ(Texts(d.GrpList), std::vector<std::string>{"Site"});
    EXPECT_EQ(d.Ybtn->text().toStdString(), "<");
    EXPECT_EQ(d.GrpBtn->text().toStdString(), "<");
    return static_cast<int>(mrCancel);
  });
  Main->Seasonalitytest1->trigger();
  ui.AnswerModal([&](TModalForm& form) {
    auto& d = static_cast<TSeasonallyAdjustedEquivalenceDlg&>(form);
    expectOpen(d.IncludeXBtn);
    expectOpen(d.Ybtn);
    Select(d.VarList, "Temp");
    d.IncludeXBtn->click();
    Select(d.VarList, "Site");
    d.Ybtn->click();
    EXPECT_EQ(Texts(d.XList), std::vector<std::string>{"Temp"});
    EXPECT_EQ(Texts(d.Ylist), std::vector<std::string>{"Site"});
    EXPECT_EQ(d.IncludeXBtn->text().toStdString(), "<");
    EXPECT_EQ(d.Ybtn->text().toStdString(), "<");
    // The date column is still offered (it may define the sets or groups).
    EXPECT_EQ(Texts(d.VarList), std::vector<std::string>{"Date"});
    EXPECT_TRUE(d.GrpBtn->isEnabled());
    return static_cast<int>(mrCancel);
  });
  Main->Seasonallyadjustedindependent1->trigger();
  EXPECT_TRUE(ui.MessageTexts().empty());
}

// The variable lists: one date column is chosen at once and its list hidden;
// a text column is refused as the variable; "Advanced" left with Cancel
// puts back 12 seasons, all included, from the month shown.
TEST_F(SeasonalCommands, DialogListsAndSeasons) {
  Open("trend/seasonal/nottem_sites.csv");
  ui.AnswerModal([this](TModalForm& form) {
    auto& d = static_cast<TSeasonTrendDlg&>(form);
    EXPECT_EQ(Texts(d.XList), std::vector<std::string>{"Date"});
    EXPECT_FALSE(d.DateList->isVisibleTo(&d));
    EXPECT_FALSE(d.XList->isEnabled());
    Select(d.VarList, "Site");
    d.YBtnClick();
    EXPECT_TRUE(d.Ylist->count() == 0);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Selected variable is not numeric"});
    SetMonth(d, d.StartMonth, 9);
    d.Button3Click();
    return static_cast<int>(mrCancel);
  });
  ui.AnswerModal([](TModalForm&) {
    SeasonDlg->SetSeasons(2, 0);  // 4 seasons from January, then Cancel
    return static_cast<int>(mrCancel);
  });
  Main->Seasonalitytest1->trigger();
  TDynamicIntegerArray seasons;
  SeasonTrendDlg->GetSeasons(seasons);
  ASSERT_EQ(seasons.Length(), 12);
  EXPECT_EQ(seasons[0] / 100, 10);
  for (int code : seasons) EXPECT_GT(code, 0);
  EXPECT_EQ(SeasonTrendDlg->StartMonth->currentIndex(), 9);
}

namespace {
int Reports(const std::string& log) {
  int n = 0;
  for (size_t at = log.find("Equivalence test of independent samples"); at != std::string::npos;
       at = log.find("Equivalence test of independent samples", at + 1))
    ++n;
  return n;
}
int CurveTitles() {
  int n = 0;
  for (int i = 0; i < Main->ResultLog->Count(); ++i) n += Main->ResultLog->Kind(i) == rlCurveTitle;
  return n;
}
}  // namespace

// Graph options on a seasonal trend page: "Loess (2D)" is not offered while
// the dialog is open; the seasonal curve switched to a line re-writes the
// deseasonalised trend report from it.
TEST_F(SeasonalCommands, GraphOptionsRewriteTheTrendReport) {
  Open("trend/seasonal/nottem_sites.csv");
  AnswerTrend(false, 6, "0.1%", "-0.1%");
  Main->Seasonalitytest1->trigger();
  Main->ActivateSheet(Main->ScatterSheet);
  Main->ResultLog->Clear();
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TGamOptionsDlg&>(form);
    EXPECT_FALSE(d.TwoDchk->isEnabled());
    EXPECT_EQ(d.GSelectBox3->count(), 3);  // two graphs and "All"
    d.GamChk->setChecked(false);
    d.LinChk->setChecked(true);
    return static_cast<int>(mrOk);
  });
  Main->AxesBtnClick();
  EXPECT_TRUE(GamOptionsDlg->TwoDchk->isEnabled());
  const auto graphs = Graphs();
  EXPECT_FALSE(graphs[0]->Axes->ShowGam);
  EXPECT_TRUE(graphs[0]->Axes->ShowLinear);
  // Both graphs write no fit report of their own, so only the trend report.
  EXPECT_EQ(CurveTitles(), 0);
  Decimals = 6;
  ExpectGolden(Log(), "options_trend_linear.log");
}

// On the adjusted equivalence page the seasonal graph copies its fit lines
// under its title and the equivalence report follows; a second application
// replaces them, so one title stays. Cancel changes nothing; the quantile
// overlay alone writes nothing.
TEST_F(SeasonalCommands, GraphOptionsCopyFitLinesOnce) {
  Open("trend/seasonal/nottem_sites.csv");
  AnswerEquivalence(false, "1", "-1");
  Main->Seasonallyadjustedindependent1->trigger();
  Main->ActivateSheet(Main->ScatterSheet);
  auto linear = [](TModalForm& form) {
    auto& d = static_cast<TGamOptionsDlg&>(form);
    EXPECT_FALSE(d.TwoDchk->isEnabled());
    d.GamChk->setChecked(false);
    d.LinChk->setChecked(true);
    return static_cast<int>(mrOk);
  };
  // The report activates the Results page: each application starts from
  // the graphs' page, as a user's would.
  auto apply = [] {
    Main->ActivateSheet(Main->ScatterSheet);
    Main->AxesBtnClick();
  };
  ui.AnswerModal(linear);
  apply();
  ui.AnswerModal(linear);
  apply();
  EXPECT_EQ(CurveTitles(), 1);
  ExpectGolden(Log(), "options_equivalence_twice.log");

  const std::string log = Log(), dump = Dump();
  ui.AnswerModal([](TModalForm& form) {
    static_cast<TGamOptionsDlg&>(form).TitleEdit->setText("changed");
    return static_cast<int>(mrCancel);
  });
  apply();
  EXPECT_EQ(Log(), log);
  EXPECT_EQ(Dump(), dump);

  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TGamOptionsDlg&>(form);
    d.LinChk->setChecked(false);
    d.QuantileChk->setChecked(true);
    return static_cast<int>(mrOk);
  });
  apply();
  EXPECT_EQ(CurveTitles(), 0) << Log();
  EXPECT_EQ(Reports(Log()), Reports(log));
}

// The legend grid: marker 13 shows "plus" and comes back unfilled; -2
// shows "none"; any other name stores a square. "Equal Y scale ranges"
// starts unchecked at every show.
TEST_F(SeasonalCommands, GraphOptionsLegendMarkers) {
  Open("trend/seasonal/three_sites.csv");
  AnswerTrend(true, 0, "", "");
  Main->Seasonalitytest1->trigger();
  Main->ActivateSheet(Main->ScatterSheet);
  TAxes& a = *Graphs()[0]->Axes;
  a.LegendSymbols[0] = 13;
  a.LegendSymbols[1] = -2;
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TGamOptionsDlg&>(form);
    EXPECT_EQ(d.LegendGrid->Cells(3, 1).toStdString(), "plus");
    EXPECT_EQ(d.LegendGrid->Cells(3, 2).toStdString(), "none");
    EXPECT_TRUE(d.YRangeChk->isVisibleTo(&d));
    d.YRangeChk->click();
    return static_cast<int>(mrOk);
  });
  Main->AxesBtnClick();
  EXPECT_EQ(a.LegendSymbols[0], 13);
  EXPECT_EQ(a.LegendSymbols[1], -2);
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TGamOptionsDlg&>(form);
    EXPECT_FALSE(d.YRangeChk->isChecked());
    d.LegendGrid->SetCells(3, 2, "star");
    d.LegendGrid->SetCells(3, 1, "circle");
    return static_cast<int>(mrOk);
  });
  Main->AxesBtnClick();
  EXPECT_EQ(a.LegendSymbols[0], 12);
  EXPECT_EQ(a.LegendSymbols[1], 0);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
