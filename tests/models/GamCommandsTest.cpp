// The GAM command: its dialogs' rules, the subsets it fits and the
// comparison table against R's gam (tests/reference/models/gam/
// gam_command.R), the response checks per family, the rows it passes, the
// partial-effect graphs and the model it keeps.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CommandFixture.h"
#include "ContourPlotCommand.h"
#include "CsvFixture.h"
#include "GamCommand.h"
#include "GamData.h"
#include "GamsDlg.h"
#include "Graph.h"
#include "MemorySettingsStore.h"
#include "Model.h"
#include "ModelList.h"
#include "NumEdits.h"
#include "QuilloraneMain.h"
#include "ResultLog.h"
#include "StartUp.h"
#include "StringList.h"
#include "TestModalUI.h"
#include "ui_GAMCriteria.h"
#include "ui_GamsDlg.h"

namespace fs = std::filesystem;

namespace {

// Selects the named entries and makes each the current one, as clicks would.
void SelectCurrent(QListWidget* list, const std::vector<std::string>& names) {
  list->clearSelection();
  for (int i = 0; i < list->count(); ++i)
    for (const auto& n : names)
      if (list->item(i)->text().toStdString() == n) {
        list->item(i)->setSelected(true);
        list->setCurrentRow(i, QItemSelectionModel::Select);
      }
}

std::vector<std::vector<std::string>> TableRows(const TResultLog& log) {
  std::vector<std::vector<std::string>> rows;
  bool in = false;
  for (int i = 0; i < log.Count(); ++i) {
    if (log[i] == "Residual deviance~Residual df~AIC~F ratio~Pr(F)~Model") {
      in = true;
      continue;
    }
    if (log[i] == "EndTable") in = false;
    if (!in) continue;
    std::vector<std::string> cells;
    std::string cell;
    for (char c : log[i] + "~") {
      if (c == '~') {
        cells.push_back(cell);
        cell.clear();
      } else {
        cell += c;
      }
    }
    rows.push_back(cells);
  }
  return rows;
}

// The number in the given cell after the prefix of the first log line
// that starts with it.
double LogField(const TResultLog& log, const std::string& prefix, int index) {
  for (int i = 0; i < log.Count(); ++i) {
    const std::string line = log[i];
    if (line.rfind(prefix, 0) != 0) continue;
    std::istringstream cells(line.substr(prefix.size()));
    std::string cell;
    for (int k = 0; k <= index; ++k) std::getline(cells, cell, '~');
    return std::stod(cell);
  }
  ADD_FAILURE() << "no line " << prefix;
  return 0.0;
}

// The results with the program's default 2 decimals, as a user sees them.
class GamCommands : public TCommandTest {
protected:
  GamCommands() : TCommandTest("models/gam_command/", 2) {}
  void SetUp() override {
    TCommandTest::SetUp();
    OpenCopy("models/gam_command/oxygen.csv");
  }
  void Load(const std::string& name) {
    ui.AnswerOpen(WorkPath(name));
    Main->OpenItem->trigger();
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(WorkPath(name)) << text; }
  // Runs the command: DO on the predictors, the dialog set up by setup.
  void RunGam(const std::vector<std::string>& predictors, const std::function<void(Ui::TGamsDlg&)>& setup,
              const std::string& response = "DO") {
    ui.AnswerModal([=](TModalForm& form) {
      Ui::TGamsDlg& f = *static_cast<TGamsDlg&>(form).Form();
      form.BeforeShow();
      SelectCurrent(f.VarList, {response});
      f.IncludeYBtn->click();
      for (const std::string& p : predictors) {
        SelectCurrent(f.VarList, {p});
        f.IncludeXbtn->click();
      }
      setup(f);
      f.OKBtn->click();
      return form.CloseQuery(mrOk) ? int(mrOk) : int(mrCancel);
    });
    Main->GAMs1->trigger();
  }
  static void Tight(Ui::TGamsDlg& f) {
    f.GaussBtn->click();
    Ui::TGAMCriteria& c = *GAMCriteria->Form();
    c.Thres1Edit->SetValue(1e-9);
    c.Thres2Edit->SetValue(1e-9);
    c.Iter1Edit->setValue(100);
    c.Iter2Edit->setValue(100);
  }
  std::vector<TGraph*> PartialGraphs() const {
    const auto g = Main->GAMSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly);
    return std::vector<TGraph*>(g.begin(), g.end());
  }
};

TEST(GamSubsets, OrderBySizeThenPositions) {
  EXPECT_EQ(PredictorSubsets(3, true),
            (std::vector<std::vector<int>>{{0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}}));
  EXPECT_EQ(PredictorSubsets(3, false), (std::vector<std::vector<int>>{{0, 1, 2}}));
  EXPECT_EQ(PredictorSubsets(4, true).size(), 15u);
}

TEST_F(GamCommands, AllSubsetsTableAgainstR) {
  // Site comes first in the list and is moved last; every subset is fitted.
  RunGam({"Site", "Temp", "Flow"}, [](Ui::TGamsDlg& f) {
    Tight(f);
    f.AllSubsetsChk->click();
  });
  const TCsvTable r = ReadCsvFixture("models/gam_command/table.csv");
  const auto rows = TableRows(*Main->ResultLog);
  ASSERT_EQ(rows.size(), r.Rows.size());
  const std::vector<std::string> models = {"s(Temp)", "s(Flow)", "Site", "s(Temp) + s(Flow)", "s(Temp) + Site",
                                           "s(Flow) + Site", "s(Temp) + s(Flow) + Site"};
  // The program finds each smooth's spar by its own df search, which the
  // reference reproduces only to about 1e-3 in df (see fits.R): deviances
  // agree to that, and the table shows them with 2 decimals.
  constexpr double SparSearchTolerance = 1e-3;
  for (size_t k = 0; k < rows.size(); ++k) {
    const auto& e = r.Rows[k];
    EXPECT_NEAR_REL(std::stod(rows[k][0]), e[1], SparSearchTolerance) << k;
    EXPECT_NEAR(std::stod(rows[k][1]), e[2], 0.011) << k;
    EXPECT_NEAR_REL(std::stod(rows[k][2]), e[3], SparSearchTolerance) << k;
    EXPECT_NEAR_REL(std::stod(rows[k][3]), e[4], 3 * SparSearchTolerance) << k;
    EXPECT_NEAR(std::stod(rows[k][4]), e[5], 0.006) << k;
    EXPECT_EQ(rows.at(k).at(5).find("Temp") != std::string::npos, models[k].find("Temp") != std::string::npos) << k;
    EXPECT_EQ(rows.at(k).at(5).find("Site") != std::string::npos, models[k].find("Site") != std::string::npos) << k;
  }
  // The model kept is the last fitted; its graphs are the two smooths.
  ASSERT_EQ(Main->ModelList->Count(), 1);
  const TModel& m = *Main->ModelList->Items(0);
  EXPECT_EQ(m.PredictorNames, (std::vector<std::string>{"Temp", "Flow", "Site"}));
  EXPECT_EQ(PartialGraphs().size(), 2u);
}

// A residual deviance of eleven digits (sums of squares of values near
// 10^6) was written in the subsets table in scientific form
// (1.02735096E+10) among fixed rows; it is written as the fit's own
// report writes it, every digit at the decimals asked.
TEST_F(GamCommands, SubsetsTableWritesLargeDeviancesFixed) {
  Write("large.csv", "y,x1,x2\n-50000,1,5\n160000,2,3\n370000,3,1\n720000,4,6\n930000,5,4\n290000,6,2\n500000,7,0\n850000,8,5\n1060000,9,3\n1270000,10,1\n1620000,11,6\n980000,12,4\n1190000,13,2\n1400000,14,0\n1750000,15,5\n1960000,16,3\n1320000,17,1\n1670000,18,6\n1880000,19,4\n2090000,20,2\n2300000,21,0\n2650000,22,5\n2010000,23,3\n2220000,24,1\n");
  Load("large.csv");
  RunGam({"x1", "x2"}, [](Ui::TGamsDlg& f) {
    Tight(f);
    for (int i = 0; i < f.Xlist->count(); ++i) {
      f.Xlist->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
      f.DFEdit->setValue(1);
    }
    f.AllSubsetsChk->click();
  }, "y");
  const auto rows = TableRows(*Main->ResultLog);
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) {
    EXPECT_GE(std::stod(row[0]), 1e10);
    for (const std::string& cell : row) EXPECT_EQ(cell.find('E'), std::string::npos) << cell;
  }
  // The full model, fitted last: its report's residual row.
  std::string residual;
  for (int i = 0; i < Main->ResultLog->Count(); ++i)
    if ((*Main->ResultLog)[i].rfind("Residual~", 0) == 0) residual = (*Main->ResultLog)[i];
  EXPECT_EQ(residual.substr(9, residual.find('~', 9) - 9), rows[2][0]);
}

// Rows of weight 0 count neither in the subsets table's AIC nor as
// observations (tests/reference/models/gam/zero_weights.R): warpbreaks
// with nine weights of 0, every subset of wool and tension, Poisson. The
// full model's AIC was 835.19 beside R's 817.19, and every report said 54
// observations where 45 are used.
TEST_F(GamCommands, SubsetsTableLeavesRowsOfWeightZeroOut) {
  OpenCopy("models/gam/zero_weights_warpbreaks.csv");
  Decimals = 8;
  RunGam({"wool", "tension"}, [](Ui::TGamsDlg& f) {
    Tight(f);
    f.PoissonBtn->click();
    for (int i = 0; i < f.Xlist->count(); ++i) {
      f.Xlist->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
      f.DFEdit->setValue(1);
    }
    SelectCurrent(f.VarList, {"w"});
    f.IncWBtn->click();
    f.AllSubsetsChk->click();
  }, "breaks");
  const TCsvTable r = ReadCsvFixture("models/gam/zero_weights.csv");
  const auto rows = TableRows(*Main->ResultLog);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NEAR(std::stod(rows[2][2]), r.Rows[0][r.Column("aic")], 0.005);  // printed to 2 decimals
  int reports = 0;
  for (int i = 0; i < Main->ResultLog->Count(); ++i) {
    const std::string line = (*Main->ResultLog)[i];
    if (line.rfind("Number of Observations~", 0) == 0) {
      EXPECT_EQ(line, "Number of Observations~45");
      ++reports;
    }
  }
  EXPECT_EQ(reports, 3);
}

// The F test of each fitted model is computed once: the subsets table and
// the model's own "F ratio" row print the same P (0.09105481 in the table
// beside 0.09105480 in the report, its P taken to six digits), and the same
// AIC (the table printed it to 2 decimals: 716.84 beside 716.84458550).
TEST_F(GamCommands, TheSubsetsTableAndEachReportPrintOnePAndAic) {
  Decimals = 8;
  RunGam({"Temp", "Flow", "Site"}, [](Ui::TGamsDlg& f) {
    Tight(f);
    f.AllSubsetsChk->click();
  });
  const auto rows = TableRows(*Main->ResultLog);
  std::vector<std::string> table, reports, tableAic, reportAic;
  for (const auto& row : rows) {
    table.push_back(row.at(4));
    tableAic.push_back(row.at(2));
  }
  const auto trimmed = [](std::string cell) {
    cell.erase(0, cell.find_first_not_of(' '));
    return cell;
  };
  for (int i = 0; i < Main->ResultLog->Count(); ++i) {
    const std::string line = (*Main->ResultLog)[i];
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '~');) cells.push_back(trimmed(cell));
    if (line.rfind("F ratio~", 0) == 0) reports.push_back(cells.at(3));
    if (line.rfind("Akaike information criterion (AIC)~", 0) == 0) reportAic.push_back(cells.at(1));
  }
  ASSERT_EQ(table.size(), 7u);
  EXPECT_EQ(reports, table);
  for (std::string& cell : tableAic) cell = trimmed(cell);
  EXPECT_EQ(reportAic, tableAic);
}

// A gamma model's partial effects (inverse link) are thousandths, two of
// them negative: every panel takes the widest one's span centred on its own
// effect, so each curve lies within its panel. The centre was moved only in
// steps of 1/(decimals + 1): every panel kept 0 to 0.014, and the effects
// of Catholic and Infant.Mortality were drawn outside it.
TEST_F(GamCommands, EveryPartialEffectLiesWithinItsPanel) {
  OpenCopy("models/gam/swiss.csv");
  const std::vector<std::string> predictors = {"Agriculture", "Examination", "Education", "Catholic",
                                               "Infant.Mortality"};
  RunGam(
      predictors,
      [&](Ui::TGamsDlg& f) {
        f.GammaBtn->click();
        SelectCurrent(f.Xlist, predictors);
        f.DFEdit->setValue(1);
      },
      "Fertility");
  const auto graphs = PartialGraphs();
  ASSERT_EQ(graphs.size(), predictors.size());
  const double span = graphs[0]->Axes->YMax - graphs[0]->Axes->YMin;
  bool negative = false;
  for (const TGraph* g : graphs) {
    const TAxes& a = *g->Axes;
    SCOPED_TRACE(a.XTitle);
    EXPECT_NEAR(a.YMax - a.YMin, span, 1e-12);
    for (const TDynamicDoubleArray* values : {&a.YValues, &a.CurveY})
      for (double y : *values) {
        EXPECT_GE(y, a.YMin - 1e-12);
        EXPECT_LE(y, a.YMax + 1e-12);
        negative = negative || y < 0;
      }
  }
  EXPECT_TRUE(negative);
}

TEST_F(GamCommands, BestSubsetsKeepOneRowPerSizeTheFirstSubsetCompeting) {
  RunGam({"Temp", "Flow", "Site"}, [](Ui::TGamsDlg& f) {
    Tight(f);
    f.BestSubSetsChk->click();
    f.MaxEdit->setValue(2);
  });
  const TCsvTable r = ReadCsvFixture("models/gam_command/table.csv");
  const auto rows = TableRows(*Main->ResultLog);
  ASSERT_EQ(rows.size(), 2u);
  // Size 1: {Temp}, the first subset, has the smallest deviance.
  EXPECT_NEAR_REL(std::stod(rows[0][0]), r.Rows[0][1], 1e-3);
  EXPECT_NEAR_REL(std::stod(rows[1][0]), r.Rows[3][1], 1e-3);
  EXPECT_NE(Texts(GamsDlg->Form()->Xlist).size(), 0u);
}

TEST_F(GamCommands, SingleFitPassesEveryRowAndDrawsOnACommonScale) {
  RunGam({"Temp", "Flow", "Site"}, Tight);
  ASSERT_EQ(Main->ModelList->Count(), 1);
  const TModel& m = *Main->ModelList->Items(0);
  // Every row reaches the fit, the largest response too.
  ASSERT_EQ(m.YData.Length(), 120);
  const TCsvTable data = ReadCsvFixture("models/gam_command/table.csv");
  (void)data;
  double largest = -1e300;
  for (double v : m.YData) largest = std::max(largest, v);
  std::ifstream in(TestDataPath("models/gam_command/oxygen.csv"));
  std::string line;
  std::getline(in, line);
  double expected = -1e300;
  while (std::getline(in, line)) expected = std::max(expected, std::stod(line.substr(line.rfind(',') + 1)));
  EXPECT_EQ(largest, expected);
  EXPECT_EQ(m.Kind, TModel::GamKind);
  EXPECT_EQ(m.TermTypes.Length(), 3);
  EXPECT_EQ(m.Labels, (std::vector<std::string>{"North", "East", "South", "West"}));
  EXPECT_TRUE(Main->N2Dplot1->isEnabled());
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->GAMSheet);
  // The report's tab shows at once beside the graphs' page (it waited for
  // the next change of page).
  EXPECT_TRUE(Main->MainPage->isTabVisible(Main->MainPage->indexOf(Main->ResultSheet)));

  const auto graphs = PartialGraphs();
  ASSERT_EQ(graphs.size(), 2u);
  const TAxes& a = *graphs[0]->Axes;
  const TAxes& b = *graphs[1]->Axes;
  EXPECT_EQ(a.GraphKind, gkGamPartial);
  EXPECT_EQ(a.XTitle, "Temp");
  EXPECT_EQ(b.XTitle, "Flow");
  EXPECT_EQ(a.YTitle, "DO");
  // One Y span for both.
  EXPECT_NEAR(a.YMax - a.YMin, b.YMax - b.YMin, 1e-12);
  // The points are b x + f(x) of the model's term curve, and the curve runs
  // through them.
  for (int i = 0; i < a.XValues.Length(); i += 17) {
    const double x = a.XValues[i];
    EXPECT_NEAR(a.YValues[i], InterpolateTermCurve(m, 0, x) + m.LinearCoefs[0] * x, 1e-9);
  }
  EXPECT_EQ(a.CurveX.Length(), 101);
  EXPECT_EQ(a.YErrors.Length(), a.XValues.Length());
  // The whole report as a user reads it (2 decimals); its numbers are
  // checked against R by the table and partial-effect tests.
  ExpectLog("single_fit.log");
}

TEST_F(GamCommands, PartialEffectsAgainstR) {
  // tests/reference/models/gam/partial_effects.R: the gam package's
  // predict(type = "terms") with its standard errors, row by row.
  RunGam({"Temp", "Flow", "Site"}, Tight);
  const auto graphs = PartialGraphs();
  ASSERT_EQ(graphs.size(), 2u);
  const TCsvTable r = ReadCsvFixture("models/gam_command/partial_effects.csv");
  ASSERT_EQ(r.Rows.size(), 120u);
  // The smooths' spar comes from the program's own df search, which the
  // reference reproduces to about 1e-3 in df (fits.R): the effects agree
  // to a small part of their range.
  constexpr double EffectTolerance = 2e-3;  // of the effect's range
  constexpr double ErrorTolerance = 2e-2;   // relative, for the standard errors
  for (int g = 0; g < 2; ++g) {
    SCOPED_TRACE(g == 0 ? "Temp" : "Flow");
    const TAxes& a = *graphs[g]->Axes;
    // The graph's point at each row's x; b x + f(x) differs from R's
    // centred term by a constant, so both are centred on the rows. The
    // smoother takes values closer than a thousandth of the range as one,
    // shown at one of them: the rows of the others are left out.
    std::vector<double> ours, theirs, ourErrors, theirErrors;
    for (const auto& row : r.Rows) {
      const double x = row[3 * g];
      int at = -1;
      for (int i = 0; i < a.XValues.Length(); ++i)
        if (a.XValues[i] == x) at = i;
      if (at < 0) continue;
      ours.push_back(a.YValues[at]);
      ourErrors.push_back(a.YErrors[at]);
      theirs.push_back(row[3 * g + 1]);
      theirErrors.push_back(row[3 * g + 2]);
    }
    auto centre = [](std::vector<double>& v) {
      double mean = 0;
      for (double e : v) mean += e / v.size();
      for (double& e : v) e -= mean;
    };
    EXPECT_GE(ours.size(), 90u);
    centre(ours);
    centre(theirs);
    const auto [lo, hi] = std::minmax_element(theirs.begin(), theirs.end());
    const double range = *hi - *lo;
    double worst = 0, worstError = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      worst = std::max(worst, std::abs(ours[i] - theirs[i]) / range);
      worstError = std::max(worstError, std::abs(ourErrors[i] - theirErrors[i]) / theirErrors[i]);
    }
    EXPECT_LT(worst, EffectTolerance);
    EXPECT_LT(worstError, ErrorTolerance);
  }
}

TEST_F(GamCommands, ContourSurfaceAgainstR) {
  // tests/reference/models/contour/gam_surface.R: the gam package's predict
  // on the contour plot's grid of Temp against Flow, Site held at East.
  RunGam({"Temp", "Flow", "Site"}, Tight);
  ASSERT_EQ(Main->ModelList->Count(), 1);
  TModel& m = *Main->ModelList->Items(0);
  TAxes a;
  a.XMin = 5, a.XMax = 20, a.YMin = 1, a.YMax = 6;
  // Temp, Flow, then the indicators of East, South and West.
  a.ModelInputs = TDynamicDoubleArray{0, 0, 1, 0, 0};
  a.XVariable = 0;
  a.YVariable = 1;
  double zmin = 0, zmax = 0;
  ComputeModelSurfaceOn(m, a, zmax, zmin);
  const TCsvTable r = ReadCsvFixture("models/contour/gam_surface.csv");
  ASSERT_EQ(r.Rows.size(), 121u);
  // Between the fitted points the program follows each smooth by its
  // three-point curve where R evaluates the spline itself; with the spar
  // search's 1e-3 in df that leaves a small part of the surface's range
  // (measured 1.1e-4).
  constexpr double SurfaceTolerance = 1e-3;  // of the surface's range
  double lo = 1e300, hi = -1e300;
  for (const auto& row : r.Rows) lo = std::min(lo, row[2]), hi = std::max(hi, row[2]);
  double worst = 0;
  for (const auto& row : r.Rows) {
    const int i = static_cast<int>(row[0]), j = static_cast<int>(row[1]);
    ASSERT_NEAR(a.XValues[i], 5 + i * 0.15, 1e-12);
    ASSERT_NEAR(a.YValues[j], 1 + j * 0.05, 1e-12);
    worst = std::max(worst, std::abs(a.YSeries[i][j] - row[2]) / (hi - lo));
  }
  EXPECT_LT(worst, SurfaceTolerance);
}

TEST_F(GamCommands, ResponseChecksPerFamily) {
  Write("binom.csv", "y,x,g\n2.5,1,1\n-1,2,2\n0.3,3,3\n0,4,4\n1,5,5\n3,6,6\n");
  Load("binom.csv");
  std::vector<std::string> labels;
  std::unique_ptr<TGamData> data;
  const TDynamicIntegerArray columns{1, 2};
  Main->GamDataMessageShown = false;
  ui.AnswerMessage(mrOk);
  ASSERT_TRUE(Main->PrepareGamData("binom", labels, columns, data, Main->FilteredRows));
  ASSERT_TRUE(data);
  // 2.5 becomes three rows of 1, -1 a 0, 0.3 a 1, 3 three rows of 1.
  std::vector<double> y, x;
  for (int i = 0; i < data->NObs; ++i) {
    y.push_back(data->Data[i][0]);
    x.push_back(data->Data[i][1]);
  }
  EXPECT_EQ(y, (std::vector<double>{1, 1, 1, 0, 1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(x, (std::vector<double>{1, 1, 1, 2, 3, 4, 5, 6, 6, 6}));
  EXPECT_EQ(ui.Messages.size(), 1u) << ui.Messages.size();  // one message however many values
  EXPECT_EQ(ui.MessageTexts().back(),
            "Binomial data should be either 0 or 1\rExtra binary values created for data > 1, data < 0 set to 0");

  Main->GamDataMessageShown = false;
  ui.AnswerMessage(mrCancel);
  EXPECT_FALSE(Main->PrepareGamData("binom", labels, columns, data, Main->FilteredRows));
  EXPECT_FALSE(data);

  Main->GamDataMessageShown = false;
  ASSERT_TRUE(Main->PrepareGamData("gamma", labels, columns, data, Main->FilteredRows));
  EXPECT_EQ(data->Data[3][0], 0.001);
  EXPECT_EQ(data->Data[1][0], 0.001);
  EXPECT_EQ(ui.MessageTexts().back(), "Gamma data should be > 0\rAll data <= 0 set to 0.001");
  Main->GamDataMessageShown = false;
  const size_t before = ui.Messages.size();
  ASSERT_TRUE(Main->PrepareGamData("poiss", labels, columns, data, Main->FilteredRows));
  EXPECT_EQ(data->Data[1][0], 0);
  EXPECT_EQ(ui.Messages.size(), before + 1);
  EXPECT_EQ(ui.MessageTexts().back(), "Poisson data should be >= 0\rAll data < 0 set to 0");

  // A count that would exhaust memory stops with an error instead.
  Write("huge.csv", "y,x\n1e12,1\n0,2\n1,3\n");
  Load("huge.csv");
  Main->GamDataMessageShown = false;
  ui.AnswerMessage(mrOk);
  EXPECT_FALSE(Main->PrepareGamData("binom", labels, TDynamicIntegerArray{1, 2}, data, Main->FilteredRows));
  EXPECT_EQ(ui.MessageTexts().back(), "Binomial data > 1 would create more than 10000000 observations");
}

// "Pearson Chi2" and "Deviance" sit on the dialog itself beside the boxes
// of family, link and predictor type, yet take turns like any pair of
// choices; the scale and the standard errors follow the one chosen
// (tests/reference/models/gam/overdispersion.R, glm's Poisson fit).
TEST_F(GamCommands, OverdispersionScaleFollowsTheChosenEstimate) {
  OpenCopy("models/gam_command/quakes60.csv");
  const TCsvTable r = ReadCsvFixture("models/gam_command/overdispersion_r.csv");
  Decimals = 12;
  for (const bool pearson : {false, true}) {
    Main->ResultLog->Clear();
    RunGam({"mag"}, [&](Ui::TGamsDlg& f) {
      Tight(f);
      f.PoissonBtn->click();
      f.DFEdit->setValue(1);
      if (!f.OverdispersionChk->isChecked()) f.OverdispersionChk->click();
      (pearson ? f.PearsonBtn : f.DevBtn)->click();
      EXPECT_EQ(f.PearsonBtn->isChecked(), pearson);
      EXPECT_EQ(f.DevBtn->isChecked(), !pearson);
      // A second click leaves the choice as it is.
      (pearson ? f.PearsonBtn : f.DevBtn)->click();
      EXPECT_EQ(f.PearsonBtn->isChecked(), pearson);
    }, "stations");
    const double scale = r.Rows[0][r.Column(pearson ? "scale_pearson" : "scale_deviance")];
    EXPECT_NEAR_REL(LogField(*Main->ResultLog, "Scale parameter (square root of the dispersion)~", 0), scale, 1e-9) << pearson;
    // The standard error comes from the weights of the last scoring step.
    EXPECT_NEAR_REL(LogField(*Main->ResultLog, "mag~", 1), r.Rows[0][r.Column("se_mag")] * scale, 1e-6) << pearson;
  }
}

// A binomial response of counts with a denominator column: the counts are
// divided by it, not turned into rows of 1 (tests/reference/models/gam/
// denominator.R, glm with the counts as successes and failures).
TEST_F(GamCommands, BinomialCountsOutOfADenominator) {
  OpenCopy("models/gam_command/esoph_counts.csv");
  Decimals = 12;
  // Age linear (glm's fit), then age as a smooth term of 3 df, against R's
  // gam run the way the program fits (start values, spar searched at the
  // first weights, clamped binomial; denominator.R).
  for (const int ageDf : {1, 3}) {
    SCOPED_TRACE(ageDf);
    const TCsvTable r =
        ReadCsvFixture(ageDf == 1 ? "models/gam_command/denominator_r.csv" : "models/gam_command/denominator_smooth_r.csv");
    Main->ResultLog->Clear();
    RunGam({"age", "alc"}, [ageDf](Ui::TGamsDlg& f) {
      Tight(f);
      f.BinomialBtn->click();
      SelectCurrent(f.VarList, {"total"});
      f.incDBtn->click();
      for (int i = 0; i < f.Xlist->count(); ++i) {
        f.Xlist->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
        f.DFEdit->setValue(i == 0 ? ageDf : 1);
      }
    }, "cases");
    EXPECT_TRUE(ui.MessageTexts().empty());
    const auto& x = r.Rows[0];
    // The smooth's backfitting stops at its threshold, a little short of R's.
    const double coefficients = ageDf == 1 ? 1e-8 : 1e-7;
    EXPECT_NEAR_REL(LogField(*Main->ResultLog, "Residual~", 0), x[r.Column("deviance")], 1e-9);
    EXPECT_NEAR_REL(LogField(*Main->ResultLog, "age~", 0), x[r.Column("age")], coefficients);
    EXPECT_NEAR_REL(LogField(*Main->ResultLog, "alc~", 0), x[r.Column("alc")], coefficients);
    EXPECT_NEAR_REL(LogField(*Main->ResultLog, "Constant~", 0), x[r.Column("constant")], coefficients);
    if (ageDf == 3) {
      EXPECT_NEAR_REL(LogField(*Main->ResultLog, "age~", 1), x[r.Column("se_age")], 1e-6);
      EXPECT_NEAR_REL(LogField(*Main->ResultLog, "alc~", 1), x[r.Column("se_alc")], 1e-6);
      EXPECT_NEAR_REL(LogField(*Main->ResultLog, "Constant~", 1), x[r.Column("se_constant")], 1e-6);
    }
  }
}

// Every trial a success (one_class.R): the estimates do not exist, and
// the report prints "*" for them; the partial-effect graph drew x's
// "effect" from 0.017 to 0.166 (where local scoring stopped). It keeps its
// frame and draws nothing, saying why. A second fit with both classes
// draws its effect again.
TEST_F(GamCommands, OneClassDrawsNoEffect) {
  Write("one_class.csv", "y,n,x\n5,5,1\n6,6,2\n7,7,3\n8,8,4\n9,9,5\n10,10,6\n11,11,7\n12,12,8\n13,13,9\n14,14,10\n");
  Load("one_class.csv");
  const auto binomial = [](Ui::TGamsDlg& f) {
    f.BinomialBtn->click();
    if (f.DenomList->count() == 0) {
      SelectCurrent(f.VarList, {"n"});
      f.incDBtn->click();
    }
    f.Xlist->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    f.DFEdit->setValue(1);
  };
  RunGam({"x"}, binomial, "y");
  std::vector<std::string> coefficients;
  for (int i = 0; i < Main->ResultLog->Count(); ++i)
    for (const char* row : {"Constant~", "x~"})
      if ((*Main->ResultLog)[i].rfind(row, 0) == 0) coefficients.push_back((*Main->ResultLog)[i]);
  EXPECT_EQ(coefficients, (std::vector<std::string>{"Constant~*~*~*~*", "x~*~*~*~*"}));
  auto graphs = PartialGraphs();
  ASSERT_EQ(graphs.size(), 1u);
  {
    const TAxes& a = *graphs[0]->Axes;
    EXPECT_TRUE(a.YValues.Empty());
    EXPECT_TRUE(a.CurveY.Empty());
    EXPECT_EQ(a.Title, "No effect: the estimates do not exist (one class only)");
    EXPECT_EQ(a.XValues.Length(), 10);
    EXPECT_LE(a.XMin, 1);
    EXPECT_GE(a.XMax, 10);
  }
  Main->ModelList->Clear();
  Write("two_classes.csv", "y,n,x\n1,5,1\n2,6,2\n2,7,3\n4,8,4\n5,9,5\n5,10,6\n7,11,7\n9,12,8\n10,13,9\n12,14,10\n");
  Load("two_classes.csv");
  RunGam({"x"}, binomial, "y");
  graphs = PartialGraphs();
  ASSERT_EQ(graphs.size(), 1u);
  const TAxes& a = *graphs[0]->Axes;
  EXPECT_EQ(a.YValues.Length(), 10);
  EXPECT_EQ(a.CurveY.Length(), a.CurveX.Length());
  EXPECT_GT(a.CurveY.Length(), 0);
  EXPECT_EQ(a.Title, "");
}

// An error about a row names the grid's record: with blank cells in
// records 3 and 5 left out, the negative denominator of record 9 was
// reported as "observation 7", the complete rows' count.
TEST_F(GamCommands, ARowInErrorIsNamedByItsRecord) {
  Write("records.csv", "y,n,x\n1,4,1\n2,5,2\n1,3,\n0,4,4\n,5,5\n3,6,6\n2,4,7\n1,5,8\n1,-2,9\n2,6,10\n");
  Load("records.csv");
  RunGam({"x"}, [](Ui::TGamsDlg& f) {
    f.BinomialBtn->click();
    SelectCurrent(f.VarList, {"n"});
    f.incDBtn->click();
    f.DFEdit->setValue(1);
  }, "y");
  std::vector<std::string> errors;
  for (int i = 0; i < Main->ResultLog->Count(); ++i)
    if ((*Main->ResultLog)[i].rfind("Error", 0) == 0) errors.push_back((*Main->ResultLog)[i]);
  EXPECT_EQ(errors, std::vector<std::string>{"Error: denominator value < 0 for record 9"});
}

// The report of a binomial fit of counts out of a denominator weighs each
// row by its denominator (and its weight) in the log-likelihood, the Chi2
// against the constant and the Pearson chi-square, as R's glm does, and the
// Pearson overdispersion widens the standard errors to quasibinomial's
// (tests/reference/models/gam/denominator_likelihood.R). Every row counted
// once, esoph gave -2*Log-likelihood 78.94 (R 244.87), Chi2 34.66 (238.14),
// a Pearson dispersion of 0.294 (1.546), and under the overdispersion
// standard errors of half the binomial ones.
TEST_F(GamCommands, CountsOutOfADenominatorCountEveryTrial) {
  const TCsvTable r = ReadCsvFixture("models/gam_command/denominator_likelihood_r.csv");
  Decimals = 12;
  for (const auto& e : r.Rows) {
    const bool weighted = e[r.Column("weighted")] == 1;
    SCOPED_TRACE(weighted ? "weighted, one count blank" : "plain");
    const auto at = [&](const char* column) { return e[r.Column(column)]; };
    OpenCopy(weighted ? "models/gam_command/esoph_weighted.csv" : "models/gam_command/esoph_counts.csv");
    for (const bool pearson : {false, true}) {
      SCOPED_TRACE(pearson ? "Pearson overdispersion" : "binomial");
      Main->ResultLog->Clear();
      RunGam({"age", "alc"}, [&](Ui::TGamsDlg& f) {
        Tight(f);
        f.BinomialBtn->click();
        SelectCurrent(f.VarList, {"total"});
        f.incDBtn->click();
        if (weighted) {
          SelectCurrent(f.VarList, {"w"});
          f.IncWBtn->click();
        }
        for (int i = 0; i < f.Xlist->count(); ++i) {
          f.Xlist->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
          f.DFEdit->setValue(1);
        }
        if (f.OverdispersionChk->isChecked() != pearson) f.OverdispersionChk->click();
        f.PearsonBtn->click();
      }, "cases");
      EXPECT_TRUE(ui.MessageTexts().empty());
      const TResultLog& log = *Main->ResultLog;
      const double phi = pearson ? at("quasi_dispersion") : 1;
      // Local scoring stops at a relative change of the deviance of 1e-9,
      // where the deviance is at its minimum; the Pearson chi-square, and
      // what is divided by the dispersion it gives, still moves with the
      // means at first order.
      const double scaled = pearson ? 1e-7 : 1e-9;
      EXPECT_NEAR_REL(LogField(log, "Residual~", 0), at("deviance"), 1e-9);
      EXPECT_NEAR_REL(LogField(log, "-2*Log-likelihood (G)~", 0), at("minus2loglik") / phi, scaled);
      EXPECT_NEAR_REL(LogField(log, "Chi2~", 0), (at("null_deviance") - at("deviance")) / phi, scaled);
      EXPECT_NEAR_REL(LogField(log, "Akaike information criterion (AIC)~", 0), at("aic"), 1e-9);
      EXPECT_NEAR_REL(LogField(log, "Dispersion estimate(Chi2/res. df)~", 0), at("pearson") / at("df_residual"), 1e-7);
      EXPECT_NEAR_REL(LogField(log, "Scale parameter (square root of the dispersion)~", 0), std::sqrt(phi), 1e-7);
      for (const std::string term : {"Constant", "age", "alc"}) {
        const std::string se = (pearson ? "quasi_se_" : "se_") + (term == "Constant" ? std::string("constant") : term);
        EXPECT_NEAR_REL(LogField(log, term + "~", 1), at(se.c_str()), 1e-6) << term;
      }
    }
  }
}

// Opening the GAMs dialog again kept the response and the predictors but
// forgot the weight and the denominator: OK a second time fitted swiss's
// Fertility on Education without the weight Catholic (79.610 and -0.862
// beside R's weighted 85.952 and -1.058, tests/reference/models/gam/
// weighted_fit.R), and esoph's counts without their denominator, as 0/1
// data with a warning. The input summary names the weight, the denominator
// and every predictor (it named only the first of two linear ones).
TEST_F(GamCommands, RunAgainKeepsTheWeightAndTheDenominator) {
  const auto hasLine = [this](const std::string& text) {
    for (int i = 0; i < Main->ResultLog->Count(); ++i)
      if ((*Main->ResultLog)[i] == text) return true;
    return false;
  };
  const auto runAgain = [this] {
    Main->ResultLog->Clear();
    ui.AnswerModal([](TModalForm& form) {
      form.BeforeShow();
      static_cast<TGamsDlg&>(form).Form()->OKBtn->click();
      return form.CloseQuery(mrOk) ? int(mrOk) : int(mrCancel);
    });
    Main->GAMs1->trigger();
  };
  Decimals = 12;
  {
    SCOPED_TRACE("swiss, weight Catholic");
    const TCsvTable r = ReadCsvFixture("models/gam_command/swiss_weighted_r.csv");
    OpenCopy("models/gam/swiss.csv");
    RunGam({"Education"}, [](Ui::TGamsDlg& f) {
      Tight(f);
      SelectCurrent(f.Xlist, {"Education"});
      f.DFEdit->setValue(1);
      SelectCurrent(f.VarList, {"Catholic"});
      f.IncWBtn->click();
    }, "Fertility");
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      EXPECT_NEAR_REL(LogField(*Main->ResultLog, "Constant~", 0), r.Rows[0][r.Column("constant")], 1e-9);
      EXPECT_NEAR_REL(LogField(*Main->ResultLog, "Education~", 0), r.Rows[0][r.Column("education")], 1e-9);
      EXPECT_NEAR_REL(LogField(*Main->ResultLog, "Education~", 1), r.Rows[0][r.Column("se_education")], 1e-9);
      EXPECT_TRUE(hasLine("Independent variable~Education"));
      EXPECT_TRUE(hasLine("Weight~Catholic"));
      EXPECT_FALSE(hasLine("Denominator~Catholic"));
      if (run == 1) runAgain();
    }
  }
  {
    SCOPED_TRACE("esoph, denominator total");
    const TCsvTable r = ReadCsvFixture("models/gam_command/denominator_r.csv");
    OpenCopy("models/gam_command/esoph_counts.csv");
    Main->ResultLog->Clear();
    RunGam({"age", "alc"}, [](Ui::TGamsDlg& f) {
      Tight(f);
      f.BinomialBtn->click();
      SelectCurrent(f.VarList, {"total"});
      f.incDBtn->click();
      SelectCurrent(f.Xlist, {"age", "alc"});
      f.DFEdit->setValue(1);
    }, "cases");
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      EXPECT_TRUE(ui.MessageTexts().empty());
      EXPECT_NEAR_REL(LogField(*Main->ResultLog, "Residual~", 0), r.Rows[0][r.Column("deviance")], 1e-9);
      EXPECT_TRUE(hasLine("Independent variables~age"));
      EXPECT_TRUE(hasLine("~alc"));
      EXPECT_TRUE(hasLine("Denominator~total"));
      EXPECT_FALSE(hasLine("Weight~total"));
      if (run == 1) runAgain();
    }
    // A normal fit takes no denominator, kept or not.
    Main->ResultLog->Clear();
    ui.AnswerModal([](TModalForm& form) {
      form.BeforeShow();
      Ui::TGamsDlg& f = *static_cast<TGamsDlg&>(form).Form();
      f.GaussBtn->click();
      f.OKBtn->click();
      return form.CloseQuery(mrOk) ? int(mrOk) : int(mrCancel);
    });
    Main->GAMs1->trigger();
    EXPECT_FALSE(hasLine("Denominator~total"));
    EXPECT_TRUE(hasLine("Distribution~Normal (gaussian)"));
  }
}

// After a fit on one file and the opening of another, the dialog warned
// "Changing predictor type" as it opened: refilling its lists looked at the
// old predictors against the new file's columns.
TEST_F(GamCommands, OpeningTheDialogOnAnotherFileWarnsOfNothing) {
  RunGam({"Temp"}, Tight);
  ASSERT_EQ(Main->ModelList->Count(), 1);
  Write("other.csv", "Site,Temp,DO\na,2,1\nb,3,2\na,4,3\n");
  Load("other.csv");
  ui.Messages.clear();
  ui.AnswerModal([](TModalForm& form) {
    form.BeforeShow();
    static_cast<TGamsDlg&>(form).Form()->CancelBtn->click();
    return int(mrCancel);
  });
  Main->GAMs1->trigger();
  EXPECT_TRUE(ui.Messages.empty()) << ui.MessageTexts().front();
}

// Overdispersion and All subsets checked for one file were still checked on
// the next file's dialog (the help says only the variables stay, on the
// same data); they now reset with the variables. A gamma model's
// logarithmic link came back as Inverse whenever the dialog reopened; the
// link chosen stays, on the same data and on the next.
TEST_F(GamCommands, OptionsGoWithTheDataAndTheLinkChosenStays) {
  RunGam({"Temp"}, [](Ui::TGamsDlg& f) {
    Tight(f);
    f.PoissonBtn->click();
    f.OverdispersionChk->click();
    f.DevBtn->click();
    f.AllSubsetsChk->click();
  });
  struct TShown {
    bool Overdispersion = false, Deviance = false, AllSubsets = false, Gamma = false, Log = false;
  };
  const auto reopen = [this](const std::function<void(Ui::TGamsDlg&)>& change = {}) {
    TShown shown;
    ui.AnswerModal([&shown, change](TModalForm& form) {
      form.BeforeShow();
      Ui::TGamsDlg& f = *static_cast<TGamsDlg&>(form).Form();
      shown = {f.OverdispersionChk->isChecked(), f.DevBtn->isChecked(), f.AllSubsetsChk->isChecked(),
               f.GammaBtn->isChecked(), f.LogarBtn->isChecked()};
      if (change) change(f);
      f.CancelBtn->click();
      return int(mrCancel);
    });
    Main->GAMs1->trigger();
    return shown;
  };
  const TShown same = reopen([](Ui::TGamsDlg& f) {
    f.GammaBtn->click();
    f.LogarBtn->click();
  });
  EXPECT_TRUE(same.Overdispersion && same.Deviance && same.AllSubsets);
  const TShown gamma = reopen();
  EXPECT_TRUE(gamma.Gamma && gamma.Log);
  Write("other.csv", "Site,Temp,DO\na,2,1\nb,3,2\na,4,3\n");
  Load("other.csv");
  const TShown other = reopen();
  EXPECT_FALSE(other.Overdispersion || other.Deviance || other.AllSubsets);
  EXPECT_TRUE(other.Gamma && other.Log);
}

// The convergence thresholds typed key by key, as a user asking for a
// tighter fit types them: "1e-12" reached the fit as 0.1 (the box, of at
// most 0.1, refused "1E" and "1E-" and took "112" as its limit). A number
// beyond the range is told with the range at OK, which keeps the dialog
// open once, and then taken as the limit shown.
TEST_F(GamCommands, ConvergenceThresholdsTypedKeyByKey) {
  RunGam({"Temp", "Flow"}, [this](Ui::TGamsDlg& f) {
    f.GaussBtn->click();
    ui.AnswerModal([this](TModalForm& form) {
      auto& dialog = static_cast<TGAMCriteria&>(form);
      Ui::TGAMCriteria& c = *dialog.Form();
      for (auto [edit, typed] : {std::pair{c.Thres1Edit, "1e-12"}, std::pair{c.Thres2Edit, "0.5"}}) {
        edit->selectAll();
        QTest::keyClicks(edit, typed);
      }
      QTest::keyClick(c.Thres2Edit, Qt::Key_Return);  // Enter leaves no box
      c.OKBtn->click();
      EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"The value must be a number from 0 to 0.1: \"0.5\" "
                                                            "was changed to 0.1."});
      EXPECT_EQ(dialog.result(), 0);  // still open
      EXPECT_EQ(c.Thres1Edit->text(), "1E-12");
      EXPECT_EQ(c.Thres2Edit->text(), "0.1");
      c.OKBtn->click();
      EXPECT_EQ(dialog.result(), int(mrOk));
      return int(mrOk);
    });
    f.Button1->click();
  });
  EXPECT_EQ(GamsDlg->LocalScoringThreshold, 1e-12);
  EXPECT_EQ(GamsDlg->BackfittingThreshold, 0.1);
  EXPECT_EQ(ui.MessageTexts().size(), 1u);
  ASSERT_EQ(Main->ModelList->Count(), 1);
}

TEST_F(GamCommands, DialogRules) {
  Write("text.csv", "DO,Temp,Site,Zone\n1,2,a,x\n2,3,b,y\n3,4,a,x\n");
  Load("text.csv");
  ui.AnswerModal([this](TModalForm& form) {
    auto& dlg = static_cast<TGamsDlg&>(form);
    Ui::TGamsDlg& f = *dlg.Form();
    form.BeforeShow();
    // Two text columns at once: the lower moves as categorical, the other
    // is refused.
    SelectCurrent(f.VarList, {"Site", "Zone"});
    f.IncludeXbtn->click();
    EXPECT_EQ(Texts(f.Xlist), std::vector<std::string>{"Zone"});
    EXPECT_EQ(dlg.IsCategorical, std::vector<bool>{true});
    EXPECT_EQ(ui.MessageTexts().back(), "Only one categorical variable can be used");
    // A text column cannot be made numerical.
    SelectCurrent(f.Xlist, {"Zone"});
    dlg.XlistClick();
    EXPECT_FALSE(f.PredictorBtn->isEnabled());
    EXPECT_TRUE(f.FactorBtn->isChecked());
    // Only a categorical predictor: refused; with no response too.
    EXPECT_FALSE(form.CloseQuery(mrOk));
    EXPECT_EQ(ui.MessageTexts()[ui.MessageTexts().size() - 2], "No variables selected for analysis");
    EXPECT_EQ(ui.MessageTexts().back(), "A numeric variable must be included in the analysis");
    // Families and links.
    f.GammaBtn->click();
    EXPECT_TRUE(f.InverseBtn->isChecked());
    EXPECT_FALSE(f.LogitBtn->isEnabled());
    f.PoissonBtn->click();
    EXPECT_TRUE(f.LogarBtn->isChecked());
    EXPECT_FALSE(f.InverseBtn->isEnabled());
    EXPECT_FALSE(f.LogitBtn->isEnabled());
    EXPECT_TRUE(f.OverdispersionChk->isEnabled());
    f.GaussBtn->click();
    EXPECT_TRUE(f.IdentBtn->isChecked());
    EXPECT_FALSE(f.OverdispersionChk->isEnabled());
    EXPECT_FALSE(f.incDBtn->isEnabled() && f.DenomList->isEnabled());
    // Subset boxes exclude each other; the maximum follows the predictors.
    SelectCurrent(f.VarList, {"Temp"});
    f.IncludeXbtn->click();
    f.AllSubsetsChk->click();
    f.BestSubSetsChk->click();
    EXPECT_FALSE(f.AllSubsetsChk->isChecked());
    EXPECT_TRUE(f.MaxEdit->isEnabled());
    EXPECT_EQ(f.MaxEdit->maximum(), 2);
    // Cancel in the convergence dialog brings the values back.
    ui.AnswerModal([](TModalForm& c) {
      Ui::TGAMCriteria& g = *static_cast<TGAMCriteria&>(c).Form();
      c.BeforeShow();
      g.Iter1Edit->setValue(7);
      g.Thres2Edit->SetValue(0.01);
      g.CancelBtn->click();
      return int(mrCancel);
    });
    f.Button1->click();
    EXPECT_EQ(GAMCriteria->Form()->Iter1Edit->value(), 30);
    EXPECT_EQ(double(GAMCriteria->Form()->Thres2Edit->Value()), 1e-5);
    return int(mrCancel);
  });
  Main->GAMs1->trigger();
  EXPECT_EQ(Main->ModelList->Count(), 0);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
