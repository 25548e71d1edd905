// The regression commands end to end: a data set with two groups, the
// dialogs answered through the scripted modal interface, and the result
// log compared line by line with logs whose numbers R computed
// (tests/reference/models/regression/commands.R).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>

#include "HtmlPane.h"
#include "LADDlg.h"
#include "LSQDlg.h"
#include "ModelList.h"
#include "NumEdits.h"
#include "PearsonDlg.h"
#include "PolyDlg.h"
#include "RegressionModel.h"
#include "RegressionTestProgram.h"

TEST_F(TRegressionProgram, LinearRegressionByGroupWithAPolynomialTerm) {
  Open("rivers.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TLSQDlg&>(form);
    Select(d.VarList, {"Nitrate", "Phosphate"});
    d.IncludeYBtnClick();
    for (const char* x : {"Flow", "Temp"}) {
      Select(d.VarList, {x});
      d.IncludeXBtnClick();
    }
    d.Xlist->setCurrentRow(0);
    d.XlistDblClick();
    Select(d.VarList, {"Site"});
    d.IncGrpBtnClick();
    d.StepwiseChk->setChecked(false);
    return static_cast<int>(mrOk);
  });
  ui.AnswerModal([](TModalForm& form) {
    auto& poly = static_cast<TPolyDlg&>(form);
    EXPECT_EQ(poly.windowTitle().toStdString(), "Flow");
    EXPECT_EQ(poly.ItemBox->title().toStdString(), "Order of polynomial");
    poly.SpinEdit1->setValue(2);
    return static_cast<int>(mrOk);
  });
  Main->Linearregression1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"1 missing value"});
  EXPECT_EQ(Log(), Golden("command_regression.log"));
  EXPECT_TRUE(Main->ModelColumns.Empty());
  EXPECT_TRUE(Main->SelectedColumns.Empty());

  // One model per group and dependent, the terms grouped by predictor.
  ASSERT_EQ(Main->ModelList->Count(), 4);
  const auto* model = dynamic_cast<const TRegressionModel*>(Main->ModelList->Items(1));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Kind, 1);
  EXPECT_EQ(model->Name, TestDataPath("models/regression/rivers.csv"));
  EXPECT_EQ(model->ResponseNames, std::vector<std::string>{"Nitrate"});
  EXPECT_EQ(model->PredictorNames, (std::vector<std::string>{"Flow", "Temp"}));
  ASSERT_EQ(model->TermPowers.size(), 2u);
  EXPECT_EQ(model->TermPowers[0]->Count(), 2);
  EXPECT_EQ(model->TermPowers[0]->GetValue(1), 2);
  EXPECT_EQ(model->NTerms, 3);
  EXPECT_EQ(model->NCoefficients, 5);
  EXPECT_EQ(model->NPredictors, 2);
  EXPECT_EQ(model->Coefficients[0][0], 0);
  EXPECT_EQ(model->YData.Length(), 10);  // the group's complete rows
  EXPECT_EQ(model->XData.Length(), 2);
  EXPECT_GT(model->Created, 40000);
}

TEST_F(TRegressionProgram, EfroymsonSelectionReportsItsStepsAndTheSelectedModel) {
  Open("rivers.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TLSQDlg&>(form);
    Select(d.VarList, {"Nitrate"});
    d.IncludeYBtnClick();
    for (const char* x : {"Flow", "Temp", "Cond"}) {
      Select(d.VarList, {x});
      d.IncludeXBtnClick();
    }
    return static_cast<int>(mrOk);
  });
  Main->Linearregression1->trigger();
  EXPECT_EQ(Log(), Golden("command_stepwise.log"));
  ASSERT_EQ(Main->ModelList->Count(), 1);
  const auto* model = dynamic_cast<const TRegressionModel*>(Main->ModelList->Items(0));
  EXPECT_EQ(model->PredictorNames, (std::vector<std::string>{"Temp", "Flow"}));
}

TEST_F(TRegressionProgram, LaterGroupsKeepTheirListsAfterADependentIsDropped) {
  // The first group's dependent y1 has no variability; the second group
  // used to be fitted with lists shortened by the first group's check, so
  // y2's numbers stood under y1's name.
  Open("singular.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TLSQDlg&>(form);
    for (const char* y : {"y1", "y2"}) {
      Select(d.VarList, {y});
      d.YList->count() == 1 ? d.MoveSelected(d.VarList, d.YList) : d.IncludeYBtnClick();
    }
    Select(d.VarList, {"x"});
    d.IncludeXBtnClick();
    Select(d.VarList, {"Site"});
    d.IncGrpBtnClick();
    return static_cast<int>(mrOk);
  });
  Main->Linearregression1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"No variability in dependent variable y1"});
  EXPECT_EQ(Log(), Golden("command_singular.log"));
  EXPECT_EQ(Main->ModelList->Count(), 3);
}

TEST_F(TRegressionProgram, ADependentWithoutSpreadInAGroupIsNotFittedThere) {
  // y is 0.1 throughout group A: its fit reported R square and t values made
  // of rounding (a t value of 1e16), with and without stepwise selection.
  for (const bool stepwise : {false, true}) {
    SCOPED_TRACE(stepwise ? "stepwise" : "all terms");
    Main->ResultLog->Clear();
    ui.Messages.clear();
    Open("constant.csv");
    ui.AnswerModal([stepwise](TModalForm& form) {
      auto& d = static_cast<TLSQDlg&>(form);
      Select(d.VarList, {"y"});
      d.IncludeYBtnClick();
      Select(d.VarList, {"x"});
      d.IncludeXBtnClick();
      Select(d.VarList, {"Site"});
      d.IncGrpBtnClick();
      d.StepwiseChk->setChecked(stepwise);
      return static_cast<int>(mrOk);
    });
    Main->Linearregression1->trigger();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"No variability in dependent variable y"});
    EXPECT_EQ(Log(), Golden("command_constant.log"));
    EXPECT_EQ(Main->ModelList->Count(), 1);
  }
}

TEST_F(TRegressionProgram, APredictorWithoutSpreadInAGroupIsLeftOutOfThatGroupsFit) {
  // Month is constant within each group of the month's name. It used to enter the
  // stepwise fits and spoil R square, the standard errors and the tests of
  // the groups whose constant is not exact after the rotations; without
  // stepwise selection the groups wrote their headings and nothing else.
  for (const bool stepwise : {false, true}) {
    SCOPED_TRACE(stepwise ? "stepwise" : "all terms");
    Main->ResultLog->Clear();
    ui.Messages.clear();
    Open("airquality.csv");
    ui.AnswerModal([stepwise](TModalForm& form) {
      auto& d = static_cast<TLSQDlg&>(form);
      Select(d.VarList, {"Ozone"});
      d.IncludeYBtnClick();
      for (const char* x : {"Temp", "SolarR", "Wind", "Month"}) {
        Select(d.VarList, {x});
        d.IncludeXBtnClick();
      }
      Select(d.VarList, {"MonthName"});
      d.IncGrpBtnClick();
      d.StepwiseChk->setChecked(stepwise);
      return static_cast<int>(mrOk);
    });
    Main->Linearregression1->trigger();
    std::vector<std::string> messages{"42 missing values"};
    messages.insert(messages.end(), 5, "The variable \rMonth \r is singular and has been excluded");
    EXPECT_EQ(ui.MessageTexts(), messages);
    EXPECT_EQ(Log(), Golden(stepwise ? "command_airquality_stepwise.log" : "command_airquality.log"));
    EXPECT_EQ(Main->ModelList->Count(), 5);
  }
}

TEST_F(TRegressionProgram, EveryGroupLeftOutSaysWhyInTheReport) {
  // A has 2 rows, x and z are constant in B, and x is half z in C: these
  // groups used to vanish from the report, and C's notice was a box only.
  Open("leftout.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TLSQDlg&>(form);
    Select(d.VarList, {"y"});
    d.IncludeYBtnClick();
    Select(d.VarList, {"x", "z"});
    d.IncludeXBtnClick();
    Select(d.VarList, {"Site"});
    d.IncGrpBtnClick();
    d.StepwiseChk->setChecked(false);
    return static_cast<int>(mrOk);
  });
  Main->Linearregression1->trigger();
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"The variables \rx z \r are singular and have been excluded",
                                                         "The variable \rx \r is singular and has been excluded"}));
  const std::vector<std::string> log = Log();
  auto heading = [](const char* group) {
    return std::string("0 Group: ") + group + "|clBlack|clWhite|taLeftjustify|[fsBold]|0";
  };
  const std::vector<std::string> leftOut = {
      "0 ", heading("A"), "0 Not fitted: 2 rows, at least 3 are needed",
      "0 ", heading("B"), "0 The variables x z are singular and have been excluded",
      "0 Not fitted: no independent variable varies",
      "0 ", heading("C"), "0 The variable x is singular and has been excluded",
      "0 Not fitted: an independent variable is singular",
      "0 ", heading("D")};
  ASSERT_GT(log.size(), leftOut.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + leftOut.size()), leftOut);
  EXPECT_EQ(Main->ModelList->Count(), 1);  // D's
}

TEST_F(TRegressionProgram, PearsonCorrelationByGroup) {
  Open("rivers.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TPearsonDlg&>(form);
    for (const char* x : {"Flow", "Temp", "Nitrate"}) {
      Select(d.VarList, {x});
      d.IncludeXBtnClick();
    }
    Select(d.VarList, {"Site"});
    d.IncGrpBtnClick();
    return static_cast<int>(mrOk);
  });
  Main->PearsoncCorrelation1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"1 missing value"});
  EXPECT_EQ(Log(), Golden("command_correlation.log"));
  EXPECT_EQ(Main->ModelList->Count(), 0);
}

TEST_F(TRegressionProgram, LeastAbsoluteDeviationAndQuantileRegression) {
  Open("rivers.csv");
  const struct {
    QAction* Item;
    const char* Golden;
    bool QuantileShown;
    const char* Heading;
  } cases[] = {
      {Main->Leastabsolutedeviationregression1, "command_lad.log", false, "Least absolute deviation regression"},
      {Main->Quantileregression1, "command_quantile.log", true, "Quantile regression for quantile 0.25"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Golden);
    Main->ResultLog->Clear();
    ui.Messages.clear();
    ui.AnswerModal([&c](TModalForm& form) {
      auto& d = static_cast<TLADDlg&>(form);
      EXPECT_EQ(d.QuantileChk->isVisibleTo(&d), c.QuantileShown);
      // The dialog is titled by the command (the quantile one was titled
      // "Least absolute deviation regression").
      EXPECT_EQ(d.windowTitle().toStdString(),
                c.QuantileShown ? "Quantile regression" : "Least absolute deviation regression");
      if (d.YList->count() == 0) {
        Select(d.VarList, {"Nitrate"});
        d.IncludeYBtnClick();
        for (const char* x : {"Flow", "Temp"}) {
          Select(d.VarList, {x});
          d.IncludeXBtnClick();
        }
        Select(d.VarList, {"Site"});
        d.IncGrpBtnClick();
      }
      d.QuantileChk->SetValue(0.25);
      return static_cast<int>(mrOk);
    });
    c.Item->trigger();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"1 missing value"});
    EXPECT_EQ(Log(), Golden(c.Golden));
    // Shown at once, also when the Results page was in front already (the
    // second run showed the first one's output until the tab changed).
    EXPECT_EQ(Main->MainPage->currentWidget(), Main->ResultSheet);
    EXPECT_NE(Main->HtmlPane1->DocumentSource.find(c.Heading), std::string::npos);
  }
  // Loading another file keeps the results and their page's tab.
  ui.Messages.clear();
  Open("rivers.csv");
  EXPECT_TRUE(Main->MainPage->isTabVisible(Main->MainPage->indexOf(Main->ResultSheet)));
}

// "Show statistics" of the least-absolute-deviation and quantile dialog
// did nothing: each group's report now starts with the summary table of its
// variables, the one the linear regression writes (minimum, maximum, mean,
// standard deviation; checked against R there).
TEST_F(TRegressionProgram, QuantileRegressionShowsTheVariablesStatistics) {
  Open("rivers.csv");
  // The linear regression's table of the same variables.
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TLSQDlg&>(form);
    Select(d.VarList, {"Nitrate"});
    d.IncludeYBtnClick();
    for (const char* x : {"Flow", "Temp"}) {
      Select(d.VarList, {x});
      d.IncludeXBtnClick();
    }
    d.StepwiseChk->setChecked(false);
    d.Showstatistics->setChecked(true);
    return static_cast<int>(mrOk);
  });
  Main->Linearregression1->trigger();
  const std::vector<std::string> linear = Log();
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TLADDlg&>(form);
    if (d.YList->count() == 0) {
      Select(d.VarList, {"Nitrate"});
      d.IncludeYBtnClick();
      for (const char* x : {"Flow", "Temp"}) {
        Select(d.VarList, {x});
        d.IncludeXBtnClick();
      }
    }
    d.Showstatistics->setChecked(true);
    d.QuantileChk->SetValue(0.25);
    return static_cast<int>(mrOk);
  });
  Main->ResultLog->Clear();
  Main->Quantileregression1->trigger();
  const std::vector<std::string> log = Log();
  // The table, then the quantile fit's heading.
  auto table = [](const std::vector<std::string>& lines) {
    const auto head = std::find(lines.begin(), lines.end(), "2 Variable~Minimum~Maximum~Mean~Std.devn.~Range/stddev");
    EXPECT_NE(head, lines.end());
    if (head == lines.end() || lines.end() - head < 4) return std::vector<std::string>();
    return std::vector<std::string>(head, head + 4);
  };
  const std::vector<std::string> rows = table(log);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows, table(linear));
  EXPECT_EQ(rows[1].rfind("2 Flow~", 0), 0u);
  EXPECT_EQ(rows[3].rfind("2 Nitrate~", 0), 0u);
  const auto heading = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.find("Quantile regression for quantile 0.25") != std::string::npos;
  });
  ASSERT_NE(heading, log.end());
  EXPECT_LT(std::find(log.begin(), log.end(), rows[0]), heading);
}

// By group with Show statistics, each group's block starts with its name
// and then its variables' table: the linear regression wrote each table
// above the heading of its group (under the group before), and the least
// absolute deviation and quantile regressions named no group at all.
TEST_F(TRegressionProgram, EachGroupsStatisticsStandUnderItsName) {
  Open("rivers.csv");
  const std::pair<QAction*, const char*> commands[] = {{Main->Linearregression1, "Dependent variable: Nitrate"},
                                                       {Main->Leastabsolutedeviationregression1,
                                                        "Least absolute deviation regression"},
                                                       {Main->Quantileregression1, "Quantile regression for quantile"}};
  for (const auto& [item, fitLine] : commands) {
    SCOPED_TRACE(fitLine);
    Main->ResultLog->Clear();
    const auto pick = [](QListWidget* vars, QListWidget* ys, auto includeY, auto includeX, auto includeGroup) {
      if (ys->count() > 0) return;
      Select(vars, {"Nitrate"});
      includeY();
      for (const char* x : {"Flow", "Temp"}) {
        Select(vars, {x});
        includeX();
      }
      Select(vars, {"Site"});
      includeGroup();
    };
    ui.AnswerModal([&](TModalForm& form) {
      if (auto* d = dynamic_cast<TLSQDlg*>(&form)) {
        pick(d->VarList, d->YList, [d] { d->IncludeYBtnClick(); }, [d] { d->IncludeXBtnClick(); },
             [d] { d->IncGrpBtnClick(); });
        d->StepwiseChk->setChecked(false);
        d->Showstatistics->setChecked(true);
      } else {
        auto* l = dynamic_cast<TLADDlg*>(&form);
        pick(l->VarList, l->YList, [l] { l->IncludeYBtnClick(); }, [l] { l->IncludeXBtnClick(); },
             [l] { l->IncGrpBtnClick(); });
        l->Showstatistics->setChecked(true);
      }
      return static_cast<int>(mrOk);
    });
    item->trigger();
    // Per line: 'G' a group heading, 'S' a statistics table, 'F' a fit.
    std::string order;
    for (const std::string& line : Log()) {
      if (line.rfind("0 Group: ", 0) == 0) order += 'G';
      if (line == "2 Variable~Minimum~Maximum~Mean~Std.devn.~Range/stddev") order += 'S';
      if (line.find(fitLine) != std::string::npos) order += 'F';
    }
    EXPECT_EQ(order, "GSFGSF");
    const std::vector<std::string> log = Log();
    const auto south = std::find_if(log.begin(), log.end(),
                                    [](const std::string& line) { return line.rfind("0 Group: South|", 0) == 0; });
    EXPECT_NE(south, log.end());
  }
}

TEST_F(TRegressionProgram, CancelEndsTheCommandWithoutChecks) {
  Open("rivers.csv");
  ui.AnswerModal([](TModalForm& form) {
    static_cast<TLSQDlg&>(form).Cancelled = true;  // the Cancel button
    return static_cast<int>(mrCancel);
  });
  Main->Linearregression1->trigger();
  EXPECT_EQ(Main->ResultLog->Count(), 0);
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_TRUE(Main->ModelColumns.Empty());
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
