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
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "CellPropGrid.h"
#include "ContourPlotCommand.h"
#include "CommandFixture.h"
#include "CsvFixture.h"
#include "Graph.h"
#include "Loess.h"
#include "LSQDlg.h"
#include "LoessDlg.h"
#include "MemorySettingsStore.h"
#include "Model.h"
#include "ModelList.h"
#include "QuilloraneMain.h"
#include "SelModelDialog.h"
#include "StartUp.h"
#include "TestClipboard.h"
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
  // Ozone on Temp and Wind by Month, without stepwise selection: five
  // models, one a month.
  void FitOzoneRegressionByMonth() {
    ui.AnswerModal([](TModalForm& form) {
      auto& d = static_cast<TLSQDlg&>(form);
      Select(d.VarList, {"Ozone"});
      d.IncludeYBtnClick();
      for (const char* x : {"Temp", "Wind"}) {
        Select(d.VarList, {x});
        d.IncludeXBtnClick();
      }
      Select(d.VarList, {"Month"});
      d.IncGrpBtnClick();
      d.StepwiseChk->setChecked(false);
      return int(mrOk);
    });
    Main->Linearregression1->trigger();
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
    EXPECT_EQ(dlg.Form()->ModelLabel->text().toStdString(), "Loess model of Ozone from " + Main->DataFileName);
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

// What a contour graph shows: its axes, its levels and its points.
struct TContourPicture {
  double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
  int XTick = 0, YTick = 0;
  std::vector<double> Levels;
  std::vector<size_t> Segments;  // per level
  std::vector<double> PointX, PointY, PointValues;
  explicit TContourPicture(const TAxes& a)
      : XMin(a.XMin), XMax(a.XMax), YMin(a.YMin), YMax(a.YMax), XTick(a.XTick), YTick(a.YTick) {
    for (size_t k = 0; k < a.ContourLevels.size(); ++k) {
      Levels.push_back(a.ContourMin + static_cast<double>(k) * a.ContourStep);
      Segments.push_back(a.ContourLevels[k].size());
    }
    if (a.DataPoints.Length() == 2) {
      PointX.assign(a.DataPoints[0].begin(), a.DataPoints[0].end());
      PointY.assign(a.DataPoints[1].begin(), a.DataPoints[1].end());
    }
    PointValues.assign(a.PointValues.begin(), a.PointValues.end());
  }
};

// A LOESS model read back from a model library draws the plot the fitted
// model draws: the interpolating surface stored only its k-d tree's box,
// which is wider than the data, so the copy's C axis ran 6 to 20 and its
// levels ignored the observed values. A library written before the
// observations were stored gets the data's range back from the box.
TEST_F(ContourCommands, ALoessModelAndItsLibraryCopyDrawTheSamePlot) {
  OpenCopy("models/loess/ethanol.csv");
  ui.AnswerModal([](TModalForm& form) {
    Ui::TLoessDlg& f = *static_cast<TLoessDlg&>(form).Form();
    Select(f.VarList, {"NOx"});
    f.IncludeYBtn->click();
    for (const char* x : {"C", "E"}) {
      Select(f.VarList, {x});
      f.IncludeXbtn->click();
    }
    f.AlphaEdit->setValue(50);
    f.QuadraticBtn->setChecked(true);
    f.GaussianBtn->setChecked(true);
    f.InterpolateBtn->setChecked(true);
    return int(mrOk);
  });
  Main->Loess1->trigger();
  ASSERT_EQ(Main->ModelList->Count(), 1);
  EXPECT_EQ(Main->ModelList->Items(0)->PredictorNames, (std::vector<std::string>{"C", "E"}));
  const TCsvTable r = ReadCsvFixture("models/loess/ethanol_fit.csv");
  EXPECT_NEAR(Main->ModelList->Items(0)->Loess->ENP, r.Rows[0][r.Column("enp")], 1e-9);

  RunContour({"X", "Y"});
  ASSERT_TRUE(ContourAxes());
  const TContourPicture fitted(*ContourAxes());
  EXPECT_EQ(ContourAxes()->XTitle, "C");
  EXPECT_EQ(fitted.XMin, 6);
  EXPECT_EQ(fitted.XMax, 18);
  EXPECT_EQ(fitted.Levels, (std::vector<double>{0, 1, 2, 3, 4, 5}));
  for (int k = 1; k <= 4; ++k) EXPECT_GT(fitted.Segments[k], 0u) << k;  // the levels inside the data are drawn
  EXPECT_EQ(fitted.PointValues.size(), 88u);

  TMemoryStream library;
  Main->ModelList->WriteToStream(library);
  library.SetPosition(0);
  TModelList read;
  ASSERT_TRUE(read.ReadFromStream(library));
  ASSERT_EQ(read.Count(), 1);
  UseModel(read.Extract(0));
  RunContour({"X", "Y"});
  ASSERT_TRUE(ContourAxes());
  const TContourPicture copy(*ContourAxes());
  EXPECT_EQ(copy.XMin, fitted.XMin);
  EXPECT_EQ(copy.XMax, fitted.XMax);
  EXPECT_EQ(copy.XTick, fitted.XTick);
  EXPECT_EQ(copy.YMin, fitted.YMin);
  EXPECT_EQ(copy.YMax, fitted.YMax);
  EXPECT_EQ(copy.YTick, fitted.YTick);
  EXPECT_EQ(copy.Levels, fitted.Levels);
  EXPECT_EQ(copy.Segments, fitted.Segments);
  EXPECT_EQ(copy.PointX, fitted.PointX);
  EXPECT_EQ(copy.PointY, fitted.PointY);
  EXPECT_EQ(copy.PointValues, fitted.PointValues);

  // The same library as an older program wrote it: the observations after
  // the model's body left out. It reads, and its axes span the data.
  const std::string bytes = library.DataString();
  const size_t observations = bytes.find("TLoessData");
  ASSERT_NE(observations, std::string::npos);
  TMemoryStream older(bytes.substr(0, observations - 2) + bytes.back());
  TModelList old;
  ASSERT_TRUE(old.ReadFromStream(older));
  ASSERT_EQ(old.Count(), 1);
  EXPECT_EQ(old.Items(0)->Loess->Y.Length(), 0);
  UseModel(old.Extract(0));
  RunContour({"X", "Y"});
  ASSERT_TRUE(ContourAxes());
  const TContourPicture box(*ContourAxes());
  EXPECT_EQ(box.XMin, fitted.XMin);
  EXPECT_EQ(box.XMax, fitted.XMax);
  EXPECT_EQ(box.YMin, fitted.YMin);
  EXPECT_EQ(box.YMax, fitted.YMax);
  EXPECT_TRUE(box.PointValues.empty());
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

// A linear regression keeps its model for the contour plot and Save model
// (both stayed disabled after one, while a GAM enabled them). Efroymson's
// selection names Temp before Flow and leaves Cond out, while the columns
// run Flow, Temp, Cond: each axis takes the range of its own predictor.
// The contour page's Copy and Copy data copied nothing: they give the
// picture and the surface.
TEST_F(ContourCommands, ARegressionIsKeptForTheContourPlotItsCopiesAndSaveModel) {
  TTestClipboard clipboard;
  OpenCopy("models/regression/rivers.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TLSQDlg&>(form);
    Select(d.VarList, {"Nitrate"});
    d.IncludeYBtnClick();
    for (const char* x : {"Flow", "Temp", "Cond"}) {
      Select(d.VarList, {x});
      d.IncludeXBtnClick();
    }
    d.StepwiseChk->setChecked(true);
    return int(mrOk);
  });
  Main->Linearregression1->trigger();
  ASSERT_EQ(Main->ModelList->Count(), 1);
  TModel& model = *Main->ModelList->Items(0);
  ASSERT_EQ(model.PredictorNames, (std::vector<std::string>{"Temp", "Flow"}));
  ASSERT_EQ(model.XData.Length(), 2);
  EXPECT_EQ(model.XData[0][0], 13.6);  // the first row's Temp
  EXPECT_EQ(model.XData[1][0], 3.2);   // and Flow
  EXPECT_TRUE(Main->N2Dplot1->isEnabled());
  EXPECT_TRUE(Main->Savemodel1->isEnabled());

  RunContour({});
  TAxes* a = ContourAxes();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->XTitle, "Temp");
  EXPECT_EQ(a->YTitle, "Flow");
  for (int axis = 0; axis < 2; ++axis) {
    const auto [low, high] = std::minmax_element(model.XData[axis].begin(), model.XData[axis].end());
    EXPECT_LE(axis == 0 ? a->XMin : a->YMin, *low);
    EXPECT_GE(axis == 0 ? a->XMax : a->YMax, *high);
    // Rounded outward, not the other predictor's range.
    EXPECT_GT(axis == 0 ? a->XMin : a->YMin, *low - (*high - *low));
    EXPECT_LT(axis == 0 ? a->XMax : a->YMax, *high + (*high - *low));
  }
  const TDynamicDoubleArray& b = model.Coefficients[0];
  for (int i : {0, 50, 100})
    for (int j : {0, 100})
      EXPECT_NEAR(a->YSeries[i][j], b[1] + b[2] * a->XValues[i] + b[3] * a->YValues[j], 1e-9);

  ASSERT_EQ(Main->MainPage->currentWidget(), Main->ContourSheet);
  clipboard.SetText("marker");
  ASSERT_TRUE(Main->Copy1->isEnabled());
  Main->Copy1->trigger();
  EXPECT_TRUE(clipboard.HasFormat(TClipboardFormat::EnhMetaFile));
  EXPECT_FALSE(clipboard.HasFormat(TClipboardFormat::Text));
  ASSERT_TRUE(Main->Copydatatoclipboard1->isEnabled());
  Main->Copydatatoclipboard1->trigger();
  std::istringstream table(clipboard.GetFormat(TClipboardFormat::Text));
  std::vector<std::string> lines;
  for (std::string line; std::getline(table, line);) lines.push_back(line.substr(0, line.find('\r')));
  ASSERT_EQ(lines.size(), 1u + 101 * 101);
  EXPECT_EQ(lines[0], "Temp\tFlow\tNitrate");  // the predicted variable's name
  double x = 0, y = 0, z = 0;
  char tab1 = 0, tab2 = 0;
  std::istringstream(lines[1 + 50 * 101 + 100]) >> x >> std::noskipws >> tab1 >> y >> tab2 >> z;
  EXPECT_NEAR(x, a->XValues[50], 0.01);
  EXPECT_NEAR(y, a->YValues[100], 0.01);
  EXPECT_NEAR(z, a->YSeries[50][100], 0.01);

  const std::string library = WorkPath("nitrate.mod");
  ui.AnswerSave(library);
  Main->Savemodel1->trigger();
  TModelList saved;
  saved.LoadFromFile(library);
  ASSERT_EQ(saved.Count(), 1);
  EXPECT_EQ(saved.Items(0)->Kind, TModel::RegressionKind);
  EXPECT_EQ(saved.Items(0)->PredictorNames, model.PredictorNames);
}

// The dialog's predicted variable name, the response at first, heads the
// predicted column of the copied surface as the user leaves it: renamed,
// or blank (the name was shown and then used nowhere).
TEST_F(ContourCommands, PredictedVariableNameHeadsTheCopiedSurface) {
  TTestClipboard clipboard;
  FitOzoneLoess();
  ASSERT_EQ(Main->ModelList->Count(), 1);
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "Temp\tWind\tOzone"}, {"  Ozone (ppb) ", "Temp\tWind\tOzone (ppb)"}, {"", "Temp\tWind\tPredicted value"}};
  for (const auto& [typed, header] : cases) {
    ui.AnswerModal([typed = typed](TModalForm& form) {
      auto& dlg = static_cast<TSelModelDialog&>(form);
      if (typed) dlg.Form()->VariableNameEdit->setText(typed);
      return int(mrOk);
    });
    Main->N2Dplot1->trigger();
    ASSERT_TRUE(ContourAxes());
    clipboard.SetText("marker");
    Main->Copydatatoclipboard1->trigger();
    const std::string text = clipboard.GetFormat(TClipboardFormat::Text);
    EXPECT_EQ(text.substr(0, text.find_first_of("\r\n")), header) << (typed ? typed : "(as shown)");
  }
}

// The five models of a regression by group read alike in the contour
// dialog ("Regression model from <file>") and the plot had no title: each
// names its response and group in both, and LOESS names its response.
TEST_F(ContourCommands, TheDialogAndThePlotNameTheModelAndItsGroup) {
  OpenCopy("models/regression/airquality.csv");
  FitOzoneRegressionByMonth();
  ASSERT_EQ(Main->ModelList->Count(), 5);
  std::vector<std::string> labels;
  ui.AnswerModal([&labels](TModalForm& form) {
    auto& dlg = static_cast<TSelModelDialog&>(form);
    labels.push_back(dlg.Form()->ModelLabel->text().toStdString());
    for (int i = 0; i < 4; ++i) {
      dlg.NextBtnClick();
      labels.push_back(dlg.Form()->ModelLabel->text().toStdString());
    }
    dlg.PreviousBtnClick();  // the August model is drawn
    return dlg.CloseQuery(mrOk) ? int(mrOk) : int(mrCancel);
  });
  Main->N2Dplot1->trigger();
  std::vector<std::string> expected;
  for (const char* month : {"5", "6", "7", "8", "9"})
    expected.push_back(std::string("Regression model of Ozone, group ") + month + ", from " + Main->DataFileName);
  EXPECT_EQ(labels, expected);
  ASSERT_TRUE(ContourAxes());
  EXPECT_EQ(ContourAxes()->Title, "Regression model of Ozone, group 8");
  // A model of all the data names no group.
  UseModel(RegressionModel());
  RunContour({"X", "Y", "1"});
  ASSERT_TRUE(ContourAxes());
  EXPECT_EQ(ContourAxes()->Title, "Regression model of y");
}

// A library written by Save model comes back in a later run through
// Merge models: no command read a library before, and Contour plot stayed
// greyed until a fit. Each kind draws the surface it drew before saving.
// The five models of a regression by group share their response: the
// merge used to take the first and refuse the others as clashing with it.
TEST_F(ContourCommands, ASavedLibraryIsMergedInAFreshProgramAndDrawn) {
  struct TCase {
    const char* name;
    std::function<void()> fit;
    std::vector<std::string> assignments;
    int models;
  };
  const TCase cases[] = {
      {"gam",
       [&] {
         UseModel(GamModel());
         Main->SetCommandEnabled(Main->Savemodel1, true);
       },
       {"X", "Y", "c"},
       1},
      {"loess",
       [&] {
         OpenCopy("models/loess/airquality.csv");
         FitOzoneLoess();
       },
       {"X", "Y"},
       1},
      {"regression",
       [&] {
         OpenCopy("models/regression/airquality.csv");
         FitOzoneRegressionByMonth();
       },
       {"X", "Y"},
       5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui.Messages.clear();
    c.fit();
    ASSERT_EQ(Main->ModelList->Count(), c.models);
    RunContour(c.assignments);
    ASSERT_TRUE(ContourAxes());
    const TDynamicDoubleDoublearray drawn = ContourAxes()->YSeries;
    const std::string library = WorkPath(std::string(c.name) + ".mod");
    ui.AnswerSave(library);
    Main->Savemodel1->trigger();
    ASSERT_TRUE(fs::exists(library));

    // A new run: nothing fitted, no data.
    forms.FreeAll();
    ResetSharedSettings();
    CreateStartupForms(forms);
    ui.Messages.clear();
    EXPECT_FALSE(Main->N2Dplot1->isEnabled());
    ASSERT_TRUE(Main->Mergemodels1->isEnabled());
    ui.AnswerOpen(library);
    Main->Mergemodels1->trigger();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{});
    ASSERT_EQ(Main->ModelList->Count(), c.models);
    if (c.models == 5) {
      EXPECT_EQ(Main->ModelList->Items(4)->GroupName(), "9");  // kept in the file
    }
    EXPECT_TRUE(Main->N2Dplot1->isEnabled());
    EXPECT_TRUE(Main->Savemodel1->isEnabled());
    RunContour(c.assignments);
    ASSERT_TRUE(ContourAxes());
    EXPECT_EQ(ContourAxes()->YSeries.Length(), drawn.Length());
    for (int i : {0, 50, 100})
      for (int j : {0, 50, 100}) EXPECT_NEAR(ContourAxes()->YSeries[i][j], drawn[i][j], 1e-9) << i << "," << j;
  }
}

// A damaged library says so: one that is no library adds nothing and
// leaves Contour plot greyed; one cut short keeps its complete models.
TEST_F(ContourCommands, DamagedLibrariesSayWhatWasRead) {
  Main->ModelList->Clear();
  Main->ModelList->Add(RegressionModel());
  Main->ModelList->Add(GamModel());
  TMemoryStream whole;
  Main->ModelList->WriteToStream(whole);
  const std::string bytes = whole.DataString();
  Main->ModelList->Clear();
  Main->SetCommandEnabled(Main->N2Dplot1, false);
  TModelList none;
  TMemoryStream emptyList;
  none.WriteToStream(emptyList);
  const size_t second = bytes.rfind("TModel");
  ASSERT_NE(second, std::string::npos);
  struct TCase {
    const char* name;
    std::string content;
    std::vector<std::string> messages;
    int models;
  };
  const TCase cases[] = {
      {"text.mod", "Ozone,Temp\n41,67\n", {"File corrupted - recreate model"}, 0},
      {"empty.mod", "", {"File corrupted - recreate model"}, 0},
      {"cut.mod", bytes.substr(0, second + 40), {"Model created by old program version\rPlease rebuild model"}, 1},
      {"none.mod", emptyList.DataString(), {"No valid models found"}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Main->ModelList->Clear();
    Main->SetCommandEnabled(Main->N2Dplot1, false);
    WriteFileBytes(WorkPath(c.name), c.content);
    ui.Messages.clear();
    ui.AnswerOpen(WorkPath(c.name));
    Main->Mergemodels1->trigger();
    EXPECT_EQ(ui.MessageTexts(), c.messages);
    EXPECT_EQ(Main->ModelList->Count(), c.models);
    EXPECT_EQ(Main->N2Dplot1->isEnabled(), c.models > 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
