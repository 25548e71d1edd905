// The trend commands end to end through the main window: fixture files
// loaded, the option dialogs answered through the scripted modal interface,
// the result log compared line by line with golden logs whose numbers were
// checked against R (tests/reference/trend/trend_commands.R), and the trend
// plots' content dumped as text.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include "CellPropGrid.h"
#include "CellValues.h"
#include "CommandFixture.h"
#include "Graph.h"
#include "GraphDump.h"
#include "MyExcel.h"
#include "QuilloraneMain.h"
#include "SetDecimalPlaces.h"
#include "SeasonDlg.h"
#include "Smoothing.h"
#include "TrendCommands.h"
#include "TrendDialogs.h"
#include "DateTime.h"
#include "ui_SeasonDlg.h"

namespace {
class TrendCommands : public TCommandTest {
protected:
  TrendCommands() : TCommandTest("trend/commands/") {}
  static void Select(QListWidget* list, const std::string& text) { TCommandTest::Select(list, {text}); }
  // Chooses the variable, and optionally group and covariate, in a dialog.
  static void Choose(TTrendOptionsDlg& d, const std::string& variable, const std::string& group = "",
                     const std::string& covariate = "") {
    const auto& c = d.Controls();
    Select(c.VarList, variable);
    d.YBtnClick();
    if (!group.empty()) {
      Select(c.VarList, group);
      d.GrpBtnClick();
    }
    if (!covariate.empty()) {
      Select(c.VarList, covariate);
      d.FlowBtnClick();
    }
  }
  // The seasonal Kendall test of NO3 per site over four seasons from
  // January, April to June left out.
  void RunSeasonalKendallWithoutSecondQuarter() {
    ui.AnswerModal([](TModalForm& form) {
      auto& d = static_cast<TKendallDlg&>(form);
      Choose(d, "NO3", "Site");
      d.NumberofSeasons2->setChecked(true);
      d.NumberofSeasonsClick();
      d.Button3Click();  // "Advanced": the season dialog below
      return static_cast<int>(mrOk);
    });
    ui.AnswerModal([](TModalForm&) {
      for (QCheckBox* box : SeasonDlg->Form()->PageControl1->currentWidget()->findChildren<QCheckBox*>())
        if (box->text().contains("2")) box->click();
      return static_cast<int>(mrOk);
    });
    Main->SeasonalKendallTest1->trigger();
  }
};
}  // namespace

TEST_F(TrendCommands, MannKendallPerGroupWithExactAndNormalProbabilities) {
  Open("small.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TMannKendallDlg&>(form);
    // The only date column was chosen without asking.
    EXPECT_EQ(Texts(d.XList), std::vector<std::string>{"Date"});
    EXPECT_FALSE(d.DateList->isVisible());
    EXPECT_EQ(Texts(d.VarList), (std::vector<std::string>{"Site", "Value"}));
    Choose(d, "Value", "Site");
    return static_cast<int>(mrOk);
  });
  Main->MannKendalltrendtest1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"More than 1 data value for date: 3/03/05"});
  ExpectLog("mk_small.log");
  EXPECT_TRUE(Main->SelectedColumns.Empty());
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->ResultSheet);
  EXPECT_EQ(Main->MainPage->tabText(Main->MainPage->indexOf(Main->ScatterSheet)).toStdString(), "Trend plot");
  const auto graphs = Graphs();
  ASSERT_EQ(graphs.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(graphs[i]->PageIndex, i);
  ExpectGolden(DumpGraph(*graphs[1]), "mk_small_a.dump");
  // A second run replaces the plots.
  ui.AnswerModal(mrOk);
  Main->MannKendalltrendtest1->trigger();
  EXPECT_EQ(Graphs().size(), 3u);
}

// Dates of 1875 and of years after the present one were written with two
// digits ("from 1/07/75 to 1/07/70"), and read back as another century.
TEST_F(TrendCommands, ReportedDatesReadBackAsTheSameDates) {
  Open("centuries.csv");
  ui.AnswerModal([](TModalForm& form) {
    Choose(static_cast<TMannKendallDlg&>(form), "Level", "Site");
    return static_cast<int>(mrOk);
  });
  Main->MannKendalltrendtest1->trigger();
  std::vector<std::pair<std::string, std::string>> spans;
  for (const std::string& line : Log()) {
    const size_t from = line.find(" observations from "), to = line.find(" to "), end = line.find(" with ");
    if (from == std::string::npos || to == std::string::npos || end == std::string::npos) continue;
    spans.emplace_back(line.substr(from + 19, to - from - 19), line.substr(to + 4, end - to - 4));
  }
  ASSERT_EQ(spans.size(), 2u);
  // 1970 lies in the window of two-digit years and keeps its short form.
  EXPECT_EQ(spans[0], std::make_pair(std::string("1/07/1875"), std::string("1/07/70")));
  const std::pair<TDateTime, TDateTime> expected[] = {{EncodeDate(1875, 7, 1), EncodeDate(1970, 7, 1)},
                                                      {EncodeDate(2027, 7, 1), EncodeDate(2030, 7, 1)}};
  for (size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(ParseDateCell(spans[i].first), expected[i].first) << spans[i].first;
    EXPECT_EQ(ParseDateCell(spans[i].second), expected[i].second) << spans[i].second;
  }
}

TEST_F(TrendCommands, FirstTrendPlotTakesItsMarkerSizeFromTheShownPage) {
  // On a window never switched to the plot page, the plots of the first run
  // got markers from the page's unset size.
  Main->resize(1024, 576);
  Main->show();
  Open("small.csv");
  ui.AnswerModal([](TModalForm& form) {
    Choose(static_cast<TMannKendallDlg&>(form), "Value", "Site");
    return static_cast<int>(mrOk);
  });
  Main->MannKendalltrendtest1->trigger();
  const QSize page = Main->MainPage->currentWidget()->size();
  const int expected = RoundPixel(0.3 * std::min(page.height() / 50.0, page.width() / 80.0));
  EXPECT_GT(expected, 1);
  for (const TGraph* graph : Graphs()) EXPECT_EQ(graph->Axes->PointSize, expected);
  Main->hide();
}

// Values of 1e308 and -1e308 make slopes beyond the range of numbers: the
// table showed "-INF" as a confidence limit.
TEST_F(TrendCommands, SlopesBeyondTheRangeOfNumbersAreNotShownAsNumbers) {
  ui.AnswerOpen(TestDataPath("dataset/censored.csv"));
  Main->OpenItem->trigger();
  ui.AnswerModal([](TModalForm& form) {
    Choose(static_cast<TMannKendallDlg&>(form), "Value");
    return static_cast<int>(mrOk);
  });
  Main->MannKendalltrendtest1->trigger();
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3],
            "2 Unadjusted~8.000000~-9.000000~211.666667~-0.549875~0.582405~-31.831518~beyond range~11.874827");
  EXPECT_EQ(log.back(),
            "0 Values this far apart give slopes beyond the range of numbers (about 1.8e308): such a slope or limit "
            "is shown as \"beyond range\"");
}

TEST_F(TrendCommands, MannKendallWithCovariateAdjustment) {
  Open("monthly.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TMannKendallDlg&>(form);
    Choose(d, "NO3", "Site", "Flow");
    d.LinearBtn->setChecked(true);
    d.FlowGroupClick();
    return static_cast<int>(mrOk);
  });
  Main->MannKendalltrendtest1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"1 missing value"});
  ExpectLog("mk_covariate.log");
  const auto graphs = Graphs();
  ASSERT_EQ(graphs.size(), 2u);
  EXPECT_EQ(graphs[0]->Axes->Title, "Sen slope trend for NO3 (adjusted) for group Upper");
  EXPECT_EQ(graphs[0]->Axes->XValues.Length(), 143);
  // The residuals are centred on zero.
  EXPECT_NEAR(Median(graphs[0]->Axes->YSeries[0]), 0, 0.1);
}

TEST_F(TrendCommands, LogLogFallsBackToGamForThisAndLaterGroups) {
  Open("loglog.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TMannKendallDlg&>(form);
    Choose(d, "Value", "Site", "Flow");
    d.LogBtn->setChecked(true);
    return static_cast<int>(mrOk);
  });
  Main->MannKendalltrendtest1->trigger();
  EXPECT_EQ(ui.MessageTexts(),
            std::vector<std::string>{
                "Variable or covariate less than or equal to zero\rLog-log adjustment not possible - GAM used instead"});
  EXPECT_TRUE(MannKendallDlg->GamBtn->isChecked());
  EXPECT_TRUE(MannKendallDlg->GamEdit->isEnabled());
  int gamLines = 0;
  for (const auto& line : Log()) gamLines += line.find("Covariate adjustment method is gam explaining") != std::string::npos;
  EXPECT_EQ(gamLines, 2);
}

TEST_F(TrendCommands, SeasonalKendallWithTwelveAndFourSeasons) {
  Open("monthly.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TKendallDlg&>(form);
    Choose(d, "NO3", "Site");
    return static_cast<int>(mrOk);
  });
  Main->SeasonalKendallTest1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"1 missing value"});
  ExpectLog("sk_12.log");
  // Each group's block names its seasons once, under its heading (they
  // stood again after the table, before the advice on P (adjusted)).
  std::vector<std::string> headed;
  for (const std::string& line : Log()) {
    if (line.rfind("0 Seasonal Kendall test for Group ", 0) == 0) headed.push_back(line.substr(34, 5));
    if (line.rfind("0 Seasons used in analysis are: ", 0) == 0) headed.push_back("seasons");
  }
  EXPECT_EQ(headed, (std::vector<std::string>{"Upper", "seasons", "Lower", "seasons"}));

  Main->ResultLog->Clear();
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TKendallDlg&>(form);
    d.NumberofSeasons2->setChecked(true);
    d.NumberofSeasonsClick();
    d.StartMonth->setCurrentIndex(9);
    d.StartMonthChange();
    return static_cast<int>(mrOk);
  });
  Main->SeasonalKendallTest1->trigger();
  ExpectLog("sk_4.log");
}

// A season left out takes no part in the test, and the heading's count and
// dates are of the values used: four seasons from January without April to
// June, one median per season of the 12 years: 36 per site, from the first
// sample of the first season used to that of the last (counted from the
// file). The heading counted every value (48) and dated them all.
TEST_F(TrendCommands, SeasonalKendallCountsOnlyTheSeasonsUsed) {
  Open("monthly.csv");
  RunSeasonalKendallWithoutSecondQuarter();
  std::vector<std::string> counts;
  for (const std::string& line : Log())
    if (line.find(" observations from ") != std::string::npos) counts.push_back(line);
  EXPECT_EQ(counts, (std::vector<std::string>{"0 36 observations from 18/01/00 to 21/10/11 with 2 ties",
                                              "0 36 observations from 4/01/00 to 4/10/11 with 0 ties"}));
}

// The median beside the test is of the same values: one median per season
// year of each season kept (R, trend_commands.R "seasons used"). Taken over
// every value, the left-out season's too, it read 3.334500 and 3.150000.
TEST_F(TrendCommands, SeasonalKendallMedianOfTheSeasonsUsed) {
  Open("monthly.csv");
  RunSeasonalKendallWithoutSecondQuarter();
  std::vector<std::string> medians;
  for (const std::string& line : Log())
    if (line.rfind("2 Unadjusted~", 0) == 0) medians.push_back(line.substr(13, line.find('~', 13) - 13));
  EXPECT_EQ(medians, (std::vector<std::string>{"3.343000", "3.148500"}));
}

TEST_F(TrendCommands, AutocorrelationBySampleAndByMonths) {
  Open("small.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TAutoCorrelationDlg&>(form);
    Choose(d, "Value");
    return static_cast<int>(mrOk);
  });
  Main->Autocorrealation1->trigger();
  ASSERT_GE(Main->ResultLog->Count(), 10);
  EXPECT_EQ((*Main->ResultLog)[1], "Autocorrelation for Value|clBlack|clWhite|taLeftjustify|[fsBold]|0");
  EXPECT_EQ((*Main->ResultLog)[2], "Lag is the interval between samples");
  EXPECT_EQ((*Main->ResultLog)[6], "~Lag~Correlation");
  // R's acf of the 25 values in date order.
  const std::vector<std::string> lags = {"Unadjusted~1~0.840659", "Unadjusted~2~0.771479", "Unadjusted~3~0.672672"};
  for (int k = 0; k < 3; ++k) EXPECT_EQ((*Main->ResultLog)[7 + k], lags[k]);
  EXPECT_EQ(Main->ResultLog->Count(), 7 + 24 + 1);

  Main->ResultLog->Clear();
  ui.Messages.clear();
  Open("monthly.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TAutoCorrelationDlg&>(form);
    Choose(d, "NO3", "Site", "Flow");
    d.LinearBtn->setChecked(true);
    d.Duplicates1->setChecked(true);
    d.DuplicatesClick();
    EXPECT_TRUE(d.NumberofSeasons->isEnabled());
    d.NumberofSeasons2->setChecked(true);
    d.NumberofSeasonsClick();
    return static_cast<int>(mrOk);
  });
  Main->Autocorrealation1->trigger();
  ExpectLog("ac_months.log");
}

// A blank value of a dated row is a gap of the series, at every lag, and a
// quarter without a sample is one among the quarters: R's acf with na.pass
// (tests/reference/trend/acf_gaps.R). Closed up, UKgas's lag 1 was
// 0.551522 and presidents' quarterly lags 1-3 were 0.748154, 0.631360,
// 0.462451.
TEST_F(TrendCommands, AutocorrelationKeepsBlanksAsGaps) {
  const auto lines = [](int from, int count) {
    const std::vector<std::string> log = Log();
    if (static_cast<int>(log.size()) < from + count) return log;
    return std::vector<std::string>(log.begin() + from, log.begin() + from + count);
  };
  Open("ukgas_blanks.csv");
  ui.AnswerModal([](TModalForm& form) {
    Choose(static_cast<TAutoCorrelationDlg&>(form), "Gas");
    return static_cast<int>(mrOk);
  });
  Main->Autocorrealation1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(lines(4, 1), std::vector<std::string>{"0 104 observations from 15/02/60 to 15/11/86"});
  EXPECT_EQ(lines(7, 3), (std::vector<std::string>{"2 Unadjusted~1~0.555146", "2 Unadjusted~2~0.167641",
                                                    "2 Unadjusted~3~0.554206"}));
  // Every lag of the 108 rows.
  EXPECT_EQ(Log().size(), 7u + 107 + 1);

  Main->ResultLog->Clear();
  Open("presidents.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TAutoCorrelationDlg&>(form);
    Choose(d, "Approval");
    d.Duplicates1->setChecked(true);
    d.DuplicatesClick();
    d.NumberofSeasons2->setChecked(true);
    d.NumberofSeasonsClick();
    return static_cast<int>(mrOk);
  });
  Main->Autocorrealation1->trigger();
  EXPECT_EQ(lines(3, 1), std::vector<std::string>{"0 Lag is in units of 3 months"});
  EXPECT_EQ(lines(5, 1), std::vector<std::string>{"0 114 observations from 15/04/45 to 15/10/74"});
  EXPECT_EQ(lines(8, 3), (std::vector<std::string>{"2 Unadjusted~1~0.768375", "2 Unadjusted~2~0.660321",
                                                    "2 Unadjusted~3~0.483664"}));
  // From the first quarter with a value to the last: 118 lags.
  EXPECT_EQ(Log().size(), 8u + 118 + 1);
}

// The date order chosen under File > Preferences applies to files opened
// later, and the grid kept its dates, but the analyses read its date texts
// in the new order: 1-8 March 2019 gave a Sen slope of 12.05 a year in
// place of 365.25, a date a month "More than 1 data value for date:
// 12/30/1899" and S = -9 in place of 66. The data open keep the order they
// were read with; the workbook opened again is read in the new one, with
// the same dates.
TEST_F(TrendCommands, ADateOrderChosenWithAWorkbookOpenChangesNoAnalysis) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Dates;  // day first, as the file is first read
    const char* Figure;              // of the report: S, or the slope a year
    const char* ReadAgain;           // the first date, read month first
  };
  const TCase cases[] = {
      {"march", {"1/03/2019", "2/03/2019", "3/03/2019", "4/03/2019", "5/03/2019", "6/03/2019", "7/03/2019",
                 "8/03/2019"}, "~365.250000~", "03/1/2019"},
      {"months", {"15/01/2019", "15/02/2019", "15/03/2019", "15/04/2019", "15/05/2019", "15/06/2019",
                  "15/07/2019", "15/08/2019", "15/09/2019", "15/10/2019", "15/11/2019", "15/12/2019"}, "~66.000000~",
       "01/15/2019"},
  };
  const auto mannKendall = [this] {
    ui.Messages.clear();
    Main->ResultLog->Clear();
    ui.AnswerModal([](TModalForm& form) {
      auto& d = static_cast<TMannKendallDlg&>(form);
      if (d.Controls().Ylist->count() == 0) Choose(d, "Value");  // else kept from the run before
      return static_cast<int>(mrOk);
    });
    Main->MannKendalltrendtest1->trigger();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{});
    return Log();
  };
  // The figures: the period and the table (the dates of the heading are
  // written in the order the data were read with).
  const auto figures = [](const std::vector<std::string>& log) {
    std::string text;
    for (const std::string& line : log)
      if (line.rfind("2 ", 0) == 0 || line.rfind("0 Period", 0) == 0) text += line + "\n";
    return text;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetSharedSettings();
    Decimals = 6;
    Main->NextDateFormat.clear();
    std::string text = "Date,Value\r\n";
    for (size_t i = 0; i < c.Dates.size(); ++i) text += c.Dates[i] + "," + std::to_string(i + 1) + "\r\n";
    std::ofstream(WorkPath(std::string(c.Name) + ".csv"), std::ios::binary) << text;
    OpenFile(WorkPath(std::string(c.Name) + ".csv"));
    const std::string book = WorkPath(std::string(c.Name) + ".xlsx");
    ASSERT_TRUE(TMyExcel().WriteBiffFile(*Main->DataGrid, 0, 1, book));
    OpenFile(book);
    ASSERT_EQ(Main->DataGrid->Cells(1, 1), c.Dates[0]);
    const std::vector<std::string> before = mannKendall();
    EXPECT_NE(figures(before).find(c.Figure), std::string::npos) << figures(before);

    // The other order, chosen as the user does.
    ui.AnswerModal([](TModalForm&) {
      SetDecimalPlaces->MonthFirstBtn->setChecked(true);
      return static_cast<int>(mrOk);
    });
    ui.AnswerMessage(mrOk);
    Main->DateFormat->trigger();
    EXPECT_EQ(mannKendall(), before);
    EXPECT_EQ(Main->DataGrid->Cells(1, 1), c.Dates[0]);
    // The preference is stored as chosen, for the next start.
    Main->WriteSettings();
    EXPECT_EQ(settings.Store.ReadString("\\Software\\Quillorane\\Date", "Input format"), "mm/d/yy");

    // The workbook opened again: shown in the new order, the same dates.
    OpenFile(book);
    EXPECT_EQ(Main->DataGrid->Cells(1, 1), c.ReadAgain);
    EXPECT_EQ(figures(mannKendall()), figures(before));
  }
}

// Autocorrelation removes the trend plots and draws none: the empty
// "Trend plot" tab stayed.
TEST_F(TrendCommands, AutocorrelationLeavesNoEmptyTrendPlotPage) {
  Open("small.csv");
  const auto plotTab = [] { return Main->MainPage->isTabVisible(Main->MainPage->indexOf(Main->ScatterSheet)); };
  ui.AnswerModal([](TModalForm& form) {
    Choose(static_cast<TMannKendallDlg&>(form), "Value");
    return static_cast<int>(mrOk);
  });
  Main->MannKendalltrendtest1->trigger();
  ASSERT_EQ(Graphs().size(), 1u);
  EXPECT_TRUE(plotTab());
  ui.AnswerModal([](TModalForm& form) {
    Choose(static_cast<TAutoCorrelationDlg&>(form), "Value");
    return static_cast<int>(mrOk);
  });
  Main->Autocorrealation1->trigger();
  EXPECT_TRUE(Graphs().empty());
  EXPECT_FALSE(plotTab());
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->ResultSheet);
}

TEST_F(TrendCommands, StopsWithoutADateColumn) {
  Open("nodate.csv");
  Main->MannKendalltrendtest1->trigger();
  Main->SeasonalKendallTest1->trigger();
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{
                "Data file must contain at least one recognised date variable for this analysis\r"
                "See help file for possible date formats",
                "Data file should contain at least one recognised date variable for this analysis\r"
                "See help file for possible date formats"}));
  EXPECT_TRUE(ui.Log.empty() || ui.Log.back().rfind("ShowModal", 0) != 0);
  // The next attempt shows the dialog with empty lists.
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TTrendOptionsDlg&>(form);
    const auto& c = d.Controls();
    EXPECT_EQ(c.VarList->count() + c.DateList->count() + c.XList->count(), 0);
    d.Cancelled = true;  // the Cancel button
    return static_cast<int>(mrCancel);
  });
  Main->MannKendalltrendtest1->trigger();
  EXPECT_EQ(ui.Messages.size(), 2u);

}

TEST_F(TrendCommands, DialogRefusalsAndListMoves) {
  Open("monthly.csv");
  TMannKendallDlg& d = *MannKendallDlg;
  d.DataChanged = false;
  d.FillLists(*Main->ColumnList, Main->Kinds());
  d.FormShow();
  const auto& c = d.Controls();
  struct Case {
    std::string Variable;
    void (TTrendOptionsDlg::*Button)();
    std::vector<std::string> Messages;
    QListWidget* Target;
  };
  const std::vector<Case> cases = {
      {"Site", &TTrendOptionsDlg::YBtnClick, {"Selected variable is not numeric"}, c.Ylist},
      {"Site", &TTrendOptionsDlg::FlowBtnClick, {"Selected variable is not numeric"}, c.FlowList},
      {"Site", &TTrendOptionsDlg::GrpBtnClick, {}, c.GrpList},
      {"NO3", &TTrendOptionsDlg::YBtnClick, {}, c.Ylist},
  };
  for (const auto& k : cases) {
    ui.Messages.clear();
    Select(c.VarList, k.Variable);
    (d.*k.Button)();
    EXPECT_EQ(ui.MessageTexts(), k.Messages) << k.Variable;
    EXPECT_EQ(k.Target->count(), k.Messages.empty() ? 1 : 0) << k.Variable;
  }
  // Closing: a variable is there; a covariate without a method is refused,
  // Cancel always closes.
  Select(c.VarList, "Flow");
  d.FlowBtnClick();
  EXPECT_EQ(c.FlowBtn->text().toStdString(), "<");
  ui.Messages.clear();
  EXPECT_FALSE(d.FormCloseQuery());
  d.Cancelled = true;
  EXPECT_TRUE(d.FormCloseQuery());
  d.Cancelled = false;
  d.LowessBtn->setChecked(true);
  d.FlowGroupClick();
  EXPECT_TRUE(d.AlphaEdit->isEnabled());
  EXPECT_FALSE(d.GamEdit->isEnabled());
  EXPECT_TRUE(d.FormCloseQuery());
  EXPECT_EQ(d.GetMethod(), 2);
  // The covariate back out checks "None" and disables the lowess controls.
  d.FlowBtnClick();
  EXPECT_TRUE(d.NoneBtn->isChecked());
  EXPECT_FALSE(d.AlphaEdit->isEnabled());
  std::string name = "x";
  d.GetMethodName(name);
  EXPECT_EQ(name, "none");
  // Without a variable.
  d.YBtnClick();
  EXPECT_EQ(c.Ylist->count(), 0);
  EXPECT_FALSE(d.FormCloseQuery());
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Covariate specified, but adjustment method not selected",
                                                         "No variables selected for analysis"}));
  // Season controls follow "Median value per season".
  EXPECT_FALSE(d.NumberofSeasons->isEnabled());
  d.Duplicates1->setChecked(true);
  d.DuplicatesClick();
  EXPECT_TRUE(d.NumberofSeasons->isEnabled() && d.Button3->isEnabled() && d.Label3->isEnabled());
  d.Duplicates0->setChecked(true);
  d.DuplicatesClick();
  EXPECT_FALSE(d.StartMonth->isEnabled() || d.Button3->isEnabled());
}

TEST_F(TrendCommands, AdvancedSeasonsSurviveOnlyAtTheSameCount) {
  Open("monthly.csv");
  TKendallDlg& d = *KendallDlg;
  d.FormShow();
  d.NumberofSeasons2->setChecked(true);  // 4 seasons
  d.NumberofSeasonsClick();
  ui.AnswerModal([](TModalForm&) {
    for (QCheckBox* box : SeasonDlg->Form()->PageControl1->currentWidget()->findChildren<QCheckBox*>())
      if (box->text().contains("2")) box->click();
    return static_cast<int>(mrOk);
  });
  d.Button3Click();
  TDynamicIntegerArray seasons;
  d.GetSeasons(seasons);
  ASSERT_EQ(seasons.Length(), 4);
  EXPECT_LT(seasons[1], 0);
  EXPECT_GT(seasons[0], 0);
  // Six seasons chosen in the season dialog: all included, from January.
  ui.AnswerModal([](TModalForm&) {
    SeasonDlg->Form()->PageControl1->setCurrentWidget(SeasonDlg->Form()->TabSheet5);
    return static_cast<int>(mrOk);
  });
  d.Button3Click();
  EXPECT_TRUE(d.NumberofSeasons1->isChecked());
  d.GetSeasons(seasons);
  EXPECT_EQ(std::vector<int>(seasons.begin(), seasons.end()), (std::vector<int>{101, 301, 501, 701, 901, 1101}));
}

// The option dialogs and the season dialog must show whole, buttons and
// all, on a 1366 x 768 screen, with room for a title bar and a task bar.
TEST(TrendForms, FitA1366By768Screen) {
  const std::vector<std::pair<const char*, std::unique_ptr<QDialog>>> forms = [] {
    std::vector<std::pair<const char*, std::unique_ptr<QDialog>>> f;
    f.emplace_back("Mann-Kendall", std::make_unique<TMannKendallDlg>());
    f.emplace_back("seasonal Kendall", std::make_unique<TKendallDlg>());
    f.emplace_back("autocorrelation", std::make_unique<TAutoCorrelationDlg>());
    f.emplace_back("seasons", std::make_unique<TSeasonDlg>());
    return f;
  }();
  // A dialog is shown at its preferred size cut to two thirds of the screen,
  // but never below its minimum: the minimum must fit.
  for (const auto& [name, dialog] : forms) {
    const QSize size = dialog->minimumSizeHint();
    EXPECT_LE(size.width(), 1366 - 16) << name;
    EXPECT_LE(size.height(), 768 - 80) << name;
  }
  // Every page tab of the season dialog is in sight, none behind scroll
  // arrows.
  TSeasonDlg seasons;
  seasons.resize(seasons.minimumSizeHint());
  seasons.show();
  const QTabBar* tabs = seasons.Form()->PageControl1->tabBar();
  for (int i = 0; i < tabs->count(); ++i) EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << i;
}

TEST(TrendRoutines, PeriodDescription) {
  struct Case {
    TDynamicIntegerArray Seasons;
    TDateTime First, Last;
    std::string Text;
  };
  const std::vector<Case> cases = {
      {{}, EncodeDate(2001, 3, 15), EncodeDate(2011, 1, 2), "Period analysed 9 years and 11 months"},
      {{}, EncodeDate(2001, 3, 15), EncodeDate(2011, 2, 2), "Period analysed 10 years"},
      {{101}, EncodeDate(2000, 1, 1), EncodeDate(2009, 12, 31),
       "Period analysed 10 years for calendar years 2000 to 2009"},
      {{1001}, EncodeDate(2000, 11, 1), EncodeDate(2010, 3, 1),
       "Period analysed 9 years and 5 months for water years 2000 to 2009 beginning October"},
      {{115, 715}, EncodeDate(2000, 11, 1), EncodeDate(2010, 3, 1),
       "Period analysed 9 years and 5 months for calendar years 2000 to 2010"},
      {{415, 1015}, EncodeDate(2000, 11, 1), EncodeDate(2010, 3, 1),
       "Period analysed 9 years and 5 months for water years 2000 to 2009 beginning 15 April"},
  };
  for (const auto& k : cases) {
    std::string text;
    PeriodDescription(k.Seasons, text, k.First, k.Last);
    EXPECT_EQ(text, k.Text);
  }
  EXPECT_EQ(IndexOfInteger({4, 7, 7}, 7), 1);
  EXPECT_EQ(IndexOfInteger({4, 7, 7}, 9), 2);
  EXPECT_EQ(IndexOfInteger({}, 9), 0);
  double size = 0;
  int columns = 0;
  TrendPlotTiling(3, 700, 500, size, columns);
  EXPECT_EQ(size, 250);
  EXPECT_EQ(columns, 2);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
