// The contour plot command: the model dialog's checks, the inputs each
// assignment feeds, the surface of LOESS models against R's predict
// (tests/reference/models/contour/loess_surface.R) and of regression and
// additive models against their formulas, and the graph it leaves.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cmath>
#include <filesystem>

#include "CellPropGrid.h"
#include "ContourPlotCommand.h"
#include "CommandFixture.h"
#include "CsvFixture.h"
#include "Graph.h"
#include "Loess.h"
#include "LoessDlg.h"
#include "MemorySettingsStore.h"
#include "Model.h"
#include "ModelList.h"
#include "QuilloraneMain.h"
#include "SelModelDialog.h"
#include "StartUp.h"
#include "Streams.h"
#include "TestModalUI.h"
#include "ui_LoessDlg.h"
#include "ui_SelModelDialog.h"

namespace fs = std::filesystem;

namespace {

// y = 1 + 2 a + 3 b - c on three predictors.
std::unique_ptr<TModel> RegressionModel() {
  auto m = std::make_unique<TModel>();
  m->Kind = TModel::RegressionKind;
  m->Name = "plane.csv";
  m->NResponses = 1;
  m->NTerms = m->NPredictors = 3;
  m->NCoefficients = 5;
  m->Coefficients = TDynamicDoubleDoublearray(1);
  m->Coefficients[0] = {0, 1, 2, 3, -1};
  for (int p = 0; p < 3; ++p) {
    m->TermPowers.push_back(std::make_unique<TIntegerList>());
    m->TermPowers.back()->Add(1);
  }
  m->PredictorNames = {"a", "b", "c"};
  m->ResponseNames = {"y"};
  m->XData = TDynamicDoubleDoublearray(3);
  m->XData[0] = {0, 1, 2, 4};
  m->XData[1] = {1, 2, 3, 5};
  m->XData[2] = {2, 2, 1, 1};
  m->YData = {3, 7, 11, 23};
  return m;
}

// An additive model with linear terms x1 (coefficient 2), x2 (-1) and a
// three-level factor (levels "a", "b", "c"; effects 0, 5, 7) last.
std::unique_ptr<TModel> GamModel() {
  auto m = std::make_unique<TModel>();
  m->Kind = TModel::GamKind;
  m->Name = "gam.csv";
  m->NTerms = 4;
  m->NCoefficients = m->NConstants = 1;
  m->Constants = {10};
  m->LinkCode = 0;
  m->LinearCoefs = {2, -1, 5, 7};
  m->TermMeans = {0, 0, 0, 0};
  m->TermTypes = {1, 1, 0};
  m->Labels = {"a", "b", "c"};
  m->PredictorNames = {"x1", "x2", "site"};
  m->ResponseNames = {"z"};
  for (int t = 0; t < 4; ++t) {
    TDynamicDoubleDoublearray curve(3);
    curve[0] = t < 2 ? TDynamicDoubleArray{0, 10} : TDynamicDoubleArray{0, 1};
    curve[1] = {0, 0};
    curve[2] = {0, 0};
    m->TermCurves.push_back(curve);
  }
  m->XData = TDynamicDoubleDoublearray(4);
  m->XData[0] = {0, 5, 10};
  m->XData[1] = {2, 4, 8};
  m->XData[2] = {0, 1, 0};
  m->XData[3] = {0, 0, 1};
  m->YData = {10, 21, 27};
  return m;
}

// The results with the program's default 2 decimals, as a user sees them.
class ContourCommands : public TCommandTest {
protected:
  ContourCommands() : TCommandTest("models/loess/", 2) {}
  void SetUp() override {
    TCommandTest::SetUp();
    OpenCopy("models/loess/airquality.csv");
  }
  void UseModel(std::unique_ptr<TModel> model) {
    Main->ModelList->Clear();
    Main->ModelList->Add(std::move(model));
    Main->SetCommandEnabled(Main->N2Dplot1, true);
  }
  // Runs the command with the assignments of column 0 given (empty: keep).
  void RunContour(const std::vector<std::string>& assignments) {
    ui.AnswerModal([assignments](TModalForm& form) {
      auto& dlg = static_cast<TSelModelDialog&>(form);
      for (size_t r = 0; r < assignments.size(); ++r) dlg.SetAssignment(int(r) + 1, assignments[r]);
      return dlg.CloseQuery(mrOk) ? int(mrOk) : int(mrCancel);
    });
    Main->N2Dplot1->trigger();
  }
  // LOESS of Ozone on Temp and Wind, through its dialog.
  void FitOzoneLoess() {
    ui.AnswerModal([](TModalForm& form) {
      Ui::TLoessDlg& f = *static_cast<TLoessDlg&>(form).Form();
      Select(f.VarList, {"Ozone"});
      f.IncludeYBtn->click();
      Select(f.VarList, {"Temp", "Wind"});
      f.IncludeXbtn->click();
      return int(mrOk);
    });
    Main->Loess1->trigger();
  }
  TAxes* ContourAxes() const {
    const auto graphs = Main->ContourSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly);
    return graphs.size() == 1 ? graphs[0]->Axes.get() : nullptr;
  }
};

TEST(ModelAssignments, ChecksInOrder) {
  const auto reg = RegressionModel();
  const auto gam = GamModel();
  struct Case {
    const TModel* model;
    std::vector<std::string> texts;
    std::string error;
  };
  const std::vector<Case> cases = {
      {reg.get(), {"X", "", "1"}, "Invalid value or blank specified for model variable"},
      // A word would take no input and shift later rows onto the wrong
      // variables.
      {reg.get(), {"X", "Y", "high"}, "Invalid value or blank specified for model variable"},
      {reg.get(), {"X", "X", "Y"}, "Only one variable can be specified for the X-Axis"},
      {reg.get(), {"Y", "X", "Y"}, "Only one variable can be specified for the Y-Axis"},
      {reg.get(), {"XY", "XY", "X"}, "Only one variable can be specified as the X-Y interaction"},
      {reg.get(), {"X", "2X", "3"}, "X, Y or XY variables must be specified"},
      {reg.get(), {"2X", "Y", "3"}, ""},
      {reg.get(), {"X", "XY", "<3"}, ""},
      {reg.get(), {"y2", "XY", "3"}, ""},
      // A factor row's text is a level, so a word passes there.
      {gam.get(), {"X", "Y", "b"}, ""},
      {gam.get(), {"X", "Y", ""}, "Invalid value or blank specified for model variable"},
  };
  for (const Case& c : cases) EXPECT_EQ(AssignmentError(*c.model, c.texts), c.error) << c.texts[0] << c.texts[1] << c.texts[2];
  // Inputs taken: a factor of three levels takes two.
  EXPECT_EQ(ModelInputsTaken(*gam, {"X", "Y", "b"}, 3), 4);
  EXPECT_EQ(ModelInputsTaken(*reg, {"X", "2Y", "3"}, 2), 2);
}

TEST(ModelSurface, RangeOfTheShading) {
  struct Case {
    double surfaceMin, surfaceMax, observedMin, observedMax, min, max;
  };
  for (const Case& c : std::vector<Case>{{0, 10, 4, 12, 4, 10}, {0, 10, 6, 8, 6, 8}, {-3, 2, -5, 5, -3, 2}}) {
    double zmin = c.surfaceMin, zmax = c.surfaceMax;
    ClampSurfaceRange({c.observedMin, (c.observedMin + c.observedMax) / 2, c.observedMax}, zmin, zmax);
    EXPECT_EQ(zmin, c.min);
    EXPECT_EQ(zmax, c.max);
  }
}

TEST_F(ContourCommands, LoessSurfaceAgainstR) {
  FitOzoneLoess();
  ASSERT_EQ(Main->ModelList->Count(), 1);
  ASSERT_TRUE(Main->N2Dplot1->isEnabled());

  // Two predictors come preset as X and Y: OK draws at once. The grid
  // shows its "Plotting value" column (it was scrolled out of sight).
  ui.AnswerModal([](TModalForm& form) {
    auto& dlg = static_cast<TSelModelDialog&>(form);
    EXPECT_EQ(dlg.Assignments(), (std::vector<std::string>{"X", "Y"}));
    TCellPropGrid& grid = *dlg.Form()->Grid;
    EXPECT_EQ(grid.LeftCol(), 0);
    EXPECT_EQ(grid.Cells(0, 0), "Plotting value");
    EXPECT_GT(grid.ColWidths(0), 0);
    EXPECT_EQ(dlg.Form()->ModelLabel->text().toStdString(), "Loess model from " + Main->DataFileName);
    EXPECT_FALSE(dlg.Form()->ExtrapolationGrp->isEnabled());
    return int(mrOk);
  });
  Main->N2Dplot1->trigger();
  EXPECT_NE(ui.MessageTexts().back().find("developed for interpolation"), std::string::npos) << ui.MessageTexts().back();
  TAxes* a = ContourAxes();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->GraphKind, gkContour);
  EXPECT_EQ(a->XTitle, "Temp");
  EXPECT_EQ(a->YTitle, "Wind");
  EXPECT_TRUE(a->ShowContours);
  EXPECT_FALSE(a->ShowShading);
  EXPECT_FALSE(a->ContourLevels.empty());
  EXPECT_EQ(a->DataPoints.Length(), 2);
  EXPECT_EQ(a->PointValues.Length(), 111);
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->ContourSheet);

  // The surface on R's grid.
  a->XMin = 60, a->XMax = 95, a->YMin = 3, a->YMax = 20;
  double zmin = 0, zmax = 0;
  ComputeModelSurfaceOn(*Main->ModelList->Items(0), *a, zmax, zmin);
  const TCsvTable r = ReadCsvFixture("models/contour/loess_surface.csv");
  ASSERT_EQ(r.Rows.size(), 121u);
  for (const auto& row : r.Rows) {
    const int i = int(row[0]), j = int(row[1]);
    EXPECT_NEAR(a->XValues[i], row[2], 1e-12);
    EXPECT_NEAR(a->YValues[j], row[3], 1e-12);
    EXPECT_NEAR(a->YSeries[i][j], row[4], 1e-8 * std::max(1.0, std::fabs(row[4]))) << i << "," << j;
  }
}

// An interpolating LOESS surface read from a model library keeps no
// observations: the command read them from empty arrays.
TEST_F(ContourCommands, LoessSurfaceFromALibraryDrawsOverItsBox) {
  FitOzoneLoess();
  ASSERT_EQ(Main->ModelList->Count(), 1);
  TMemoryStream library;
  Main->ModelList->WriteToStream(library);
  library.SetPosition(0);
  TModelList read;
  ASSERT_TRUE(read.ReadFromStream(library));
  ASSERT_EQ(read.Count(), 1);
  UseModel(read.Extract(0));
  RunContour({"X", "Y"});
  TAxes* a = ContourAxes();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->PointValues.Length(), 0);
  // Temp runs from 57 to 97 and Wind from 2.3 to 20.7 in the data.
  EXPECT_LE(a->XMin, 57);
  EXPECT_GE(a->XMax, 97);
  EXPECT_LE(a->YMin, 2.3);
  EXPECT_GE(a->YMax, 20.7);
  EXPECT_LT(a->XMax - a->XMin, 80);
  for (int i : {0, 50, 100})
    for (int j : {0, 50, 100}) EXPECT_TRUE(std::isfinite(a->YSeries[i][j])) << i << "," << j;
}

TEST_F(ContourCommands, RegressionSurfaceFollowsItsAssignments) {
  UseModel(RegressionModel());
  // "2X" feeds twice the grid x; without an X row the X range is 0..0.99.
  RunContour({"2X", "Y", "4"});
  TAxes* a = ContourAxes();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->XFactorVariable, 0);
  EXPECT_EQ(a->XFactor, 2);
  EXPECT_EQ(a->YVariable, 1);
  EXPECT_EQ(a->ModelInputs[2], 4);
  for (int i : {0, 37, 100})
    for (int j : {0, 50, 100})
      EXPECT_NEAR(a->YSeries[i][j], 1 + 2 * (2 * a->XValues[i]) + 3 * a->YValues[j] - 4, 1e-12);
  // Only "X" and "XY": each observation sits at x and XY / x.
  RunContour({"X", "XY", "0"});
  a = ContourAxes();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->DataPoints.Length(), 2);
  EXPECT_EQ(a->DataPoints[0][1], 1);
  EXPECT_EQ(a->DataPoints[1][1], 2);
  EXPECT_EQ(a->DataPoints[1][0], 0);  // x = 0 gives no partner value
  EXPECT_NEAR(a->DataPoints[1][3], 5.0 / 4, 1e-15);
}

TEST_F(ContourCommands, RefusedAndCancelledDialogs) {
  UseModel(RegressionModel());
  const std::string fileName = Main->DataFileName;
  ui.AnswerModal([](TModalForm& form) {
    auto& dlg = static_cast<TSelModelDialog&>(form);
    dlg.SetAssignment(1, "X");
    dlg.SetAssignment(2, "X");
    dlg.SetAssignment(3, "1");
    EXPECT_FALSE(dlg.CloseQuery(mrOk));
    return int(mrCancel);
  });
  Main->N2Dplot1->trigger();
  EXPECT_EQ(ui.MessageTexts().back(), "Only one variable can be specified for the X-Axis");
  // Cancel leaves the page alone and the data file its name.
  EXPECT_EQ(ContourAxes(), nullptr);
  EXPECT_EQ(Main->DataFileName, fileName);
}

TEST_F(ContourCommands, AdditiveModelFactorRowSetsItsLevelInputs) {
  UseModel(GamModel());
  ui.AnswerModal([](TModalForm& form) {
    auto& dlg = static_cast<TSelModelDialog&>(form);
    EXPECT_TRUE(dlg.Form()->ExtrapolationGrp->isEnabled());
    dlg.Form()->ConstantBtn->setChecked(true);
    dlg.SetAssignment(1, "X");
    dlg.SetAssignment(2, "Y");
    dlg.SetAssignment(3, "c");
    return int(mrOk);
  });
  Main->N2Dplot1->trigger();
  TAxes* a = ContourAxes();
  ASSERT_TRUE(a);
  EXPECT_FALSE(Main->ModelList->Items(0)->ExtrapolateLinear);
  ASSERT_EQ(a->ModelInputs.Length(), 4);
  EXPECT_EQ(a->ModelInputs[2], 0);
  EXPECT_EQ(a->ModelInputs[3], 1);
  for (int i : {0, 100})
    for (int j : {0, 100})
      EXPECT_NEAR(a->YSeries[i][j], 10 + 2 * a->XValues[i] - a->YValues[j] + 7, 1e-12);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
