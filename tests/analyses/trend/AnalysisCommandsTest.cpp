// The summary, rank-test, false-discovery-rate, event and equivalence
// commands end to end through the main window: fixture files loaded, the
// dialogs answered through the scripted modal interface, and the result log
// compared with golden logs whose numbers are checked against R by
// tests/reference/trend/analysis_commands.R.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "DateTime.h"
#include "EquivalenceDlg.h"
#include "EquivalenceReport.h"
#include "CellPropGrid.h"
#include "CommandFixture.h"
#include "EventDlg.h"
#include "FDRDlg.h"
#include "Graph.h"
#include "GraphPages.h"
#include "GraphTiling.h"
#include "GraphDump.h"
#include "KruskalDlg.h"
#include "StatisticsDlg.h"
#include "NumEdits.h"
#include "QuilloraneMain.h"
#include "ReportText.h"
#include "SeasonalDialogs.h"

namespace {
class AnalysisCommands : public TCommandTest {
protected:
  AnalysisCommands() : TCommandTest("trend/analysis/") {}
  // Runs a command whose dialog is answered by answer (OK unless it says).
  template <class TForm>
  void Run(QAction* command, std::function<int(TForm&)> answer) {
    ui.AnswerModal([answer](TModalForm& form) { return answer(static_cast<TForm&>(form)); });
    command->trigger();
  }
};

// --- False discovery rate --------------------------------------------------------

struct TFdrChoice {
  int Type;
  std::vector<std::string> Statistics, SampleSizes, Descriptor;
  bool VariableSizes = false;
  unsigned SampleSize = 0;
  bool Ordered = true;
};

int ChooseFdr(tFDRDlg& d, const TFdrChoice& c) {
  // The lists keep their entries between showings.
  for (const auto& [list, exclude] : {std::pair{d.YList, &tFDRDlg::ExcludeYBtnClick},
                                      std::pair{d.Xlist, &tFDRDlg::ExcludeXBtnClick},
                                      std::pair{d.Dlist, &tFDRDlg::DEXBtnClick}}) {
    for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(true);
    (d.*exclude)();
  }
  d.SetTypeIndex(c.Type);
  d.GrpTypeClick();
  d.chkUnequalSampleSize->setChecked(c.VariableSizes);
  d.chkUnequalSampleSizeClick();
  auto move = [&](const std::vector<std::string>& names, const std::function<void()>& button) {
    for (const std::string& name : names) {
      d.VarList->clearSelection();
      for (int i = 0; i < d.VarList->count(); ++i)
        if (d.VarList->item(i)->text().toStdString() == name) d.VarList->item(i)->setSelected(true);
      button();
    }
  };
  move(c.Statistics, [&] { d.IncludeYBtnClick(); });
  move(c.SampleSizes, [&] { d.IncludeXBtnClick(); });
  move(c.Descriptor, [&] { d.DincBtnClick(); });
  if (c.SampleSize) d.SampleSizeEdit->SetValue(c.SampleSize);
  d.OrderofProbabilityChk->setChecked(c.Ordered);
  return static_cast<int>(mrOk);
}
}  // namespace

TEST_F(AnalysisCommands, FalseDiscoveryRateOfPValuesAndCorrelations) {
  Open("fdr.csv");
  struct TCase {
    TFdrChoice Choice;
    std::string Golden;
  };
  const std::vector<TCase> cases = {
      // The worked case: 0.01, 0.04, 0.03, 0.2 (and 0.03 again); 1.2 and the
      // blank are skipped.
      {{0, {"P"}, {}, {}}, "fdr_p.log"},
      // r values with their own sample sizes, in grid order: a blank size
      // takes the row above's, r = -1 and N = 1 are skipped, N = 2 gives P = 1.
      {{2, {"R"}, {"N"}, {}, true, 0, false}, "fdr_r.log"},
      // A matrix of two columns labelled by the sites, one sample size.
      {{1, {"P", "P2"}, {}, {"Site"}, false, 0, false}, "fdr_matrix.log"},
      {{3, {"R"}, {}, {}, false, 12, true}, "fdr_r12.log"},
  };
  for (const auto& k : cases) {
    Main->ResultLog->Clear();
    Run<tFDRDlg>(Main->Falsediscoveryrate1, [&](tFDRDlg& d) { return ChooseFdr(d, k.Choice); });
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{}) << k.Golden;
    ExpectLog(k.Golden);
  }
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->ResultSheet);
  // A column of texts gives no p-value.
  Main->ResultLog->Clear();
  Run<tFDRDlg>(Main->Falsediscoveryrate1, [&](tFDRDlg& d) { return ChooseFdr(d, {0, {"Note"}, {}, {}}); });
  EXPECT_EQ(Log(), (std::vector<std::string>{"0 ", "0 No valid data for False Discovery Rate using Note"}));
}

// On its second use the dialog kept "P" among the statistics after the type
// was switched to r values, where it was read as r, and moved the descriptor
// back to the columns. The statistic and sample-size columns now follow the
// kind of values the chosen type holds; the descriptor stays.
TEST_F(AnalysisCommands, FalseDiscoveryRateDialogKeepsWhatSuitsTheChosenType) {
  Open("fdr.csv");
  auto texts = [](QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
  };
  using TNames = std::vector<std::string>;
  Run<tFDRDlg>(Main->Falsediscoveryrate1, [&](tFDRDlg& d) { return ChooseFdr(d, {0, {"P"}, {}, {"Site"}}); });
  struct TUse {
    int Type;
    TNames Statistics, Columns;
  } uses[] = {
      {2, {}, {"P", "R", "N", "P2", "Note"}},  // r values: "P" goes back, in column order
      {3, {"R"}, {"P", "N", "P2", "Note"}},    // r values again: kept
      {0, {}, {"P", "R", "N", "P2", "Note"}},  // p-values
  };
  for (const TUse& use : uses) {
    SCOPED_TRACE(use.Type);
    Run<tFDRDlg>(Main->Falsediscoveryrate1, [&](tFDRDlg& d) {
      d.SetTypeIndex(use.Type);
      d.GrpTypeClick();
      EXPECT_EQ(texts(d.YList), use.Statistics);
      EXPECT_EQ(texts(d.Dlist), TNames{"Site"});
      EXPECT_EQ(texts(d.VarList), use.Columns);
      if (d.YList->count() == 0) {
        d.VarList->clearSelection();
        d.VarList->item(d.HoldsR() ? 1 : 0)->setSelected(true);
        d.IncludeYBtnClick();
      }
      d.SampleSizeEdit->SetValue(12);
      return static_cast<int>(mrOk);
    });
    EXPECT_TRUE(ui.MessageTexts().empty());
  }
  // The r run read "R" with the sites as descriptors.
  const std::vector<std::string> lines = Log();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "2 A/R~0.500000~12~0.097855~0.195709"), lines.end())
      << ::testing::PrintToString(lines);
}

TEST_F(AnalysisCommands, FalseDiscoveryRateDialogRefusals) {
  Open("fdr.csv");
  tFDRDlg& d = *FDRDlg;
  d.FillLists(*Main->ColumnList);
  d.FormShow();
  EXPECT_FALSE(d.PageControl1->isTabVisible(d.PageControl1->indexOf(d.tabDescription)));
  struct TCase {
    std::string Name;
    TFdrChoice Choice;
    std::vector<std::string> Messages;
  };
  const std::vector<TCase> cases = {
      {"nothing chosen", {0, {}, {}, {}}, {NoStatisticColumnMessage}},
      {"r without sample size", {2, {"R"}, {}, {}}, {NoSampleSizeMessage}},
      {"variable sizes without columns", {2, {"R"}, {}, {}, true}, {NoSampleSizeColumnsMessage, SampleSizeColumnsMismatchMessage}},
      {"two r columns, one size column", {3, {"R", "P"}, {"N"}, {}, true}, {SampleSizeColumnsMismatchMessage}},
      {"p-values need no size", {0, {"P"}, {}, {}}, {}},
      {"r with a size", {2, {"R"}, {}, {}, false, 5}, {}},
  };
  for (const auto& k : cases) {
    d.FormShow();
    for (QListWidget* list : {d.YList, d.Xlist, d.Dlist}) list->clear();
    d.FillLists(*Main->ColumnList);
    d.SampleSizeEdit->SetValue(0);
    d.chkUnequalSampleSize->setChecked(false);
    ChooseFdr(d, k.Choice);
    ui.Messages.clear();
    EXPECT_EQ(d.FormCloseQuery(), k.Messages.empty()) << k.Name;
    EXPECT_EQ(ui.MessageTexts(), k.Messages) << k.Name;
  }
  // Cancel closes without checks; the sample-size controls follow the type.
  d.FormShow();
  d.Cancelled = true;
  EXPECT_TRUE(d.FormCloseQuery());
  d.SetTypeIndex(0);
  d.GrpTypeClick();
  EXPECT_FALSE(d.chkUnequalSampleSize->isEnabled());
  EXPECT_FALSE(d.SampleSizeEdit->isEnabled() || d.Xlist->isEnabled());
  d.SetTypeIndex(2);
  d.GrpTypeClick();
  EXPECT_TRUE(d.SampleSizeEdit->isEnabled());
  EXPECT_FALSE(d.Xlist->isEnabled());
}

// --- Descriptive statistics -----------------------------------------------------------

namespace {
void ChooseStatistics(TStatisticsDlg& d, std::initializer_list<std::string> variables, const std::string& group) {
  for (const std::string& v : variables) {
    d.VarList->clearSelection();
    for (int i = 0; i < d.VarList->count(); ++i)
      if (d.VarList->item(i)->text().toStdString() == v) d.VarList->item(i)->setSelected(true);
    d.YbtnClick();
  }
  if (!group.empty()) {
    d.VarList->clearSelection();
    for (int i = 0; i < d.VarList->count(); ++i)
      if (d.VarList->item(i)->text().toStdString() == group) d.VarList->item(i)->setSelected(true);
    d.GrpBtnClick();
  }
}
}  // namespace

TEST_F(AnalysisCommands, SeasonalAndOverallStatisticsPerGroup) {
  Open("stats.csv");
  Run<TStatisticsDlg>(Main->Seasonalannual1, [](TStatisticsDlg& d) {
    // The only date column is chosen at once, its list hidden.
    EXPECT_EQ(Texts(d.XList), std::vector<std::string>{"Date"});
    EXPECT_FALSE(d.DateList->isVisibleTo(&d));
    EXPECT_FALSE(d.chkAutoCorrelation->isEnabled());
    ChooseStatistics(d, {"Flow", "NO3"}, "Site");
    // Two seasons from July: January to June belong to the year before.
    d.NumberofSeasons4->setChecked(true);
    d.NumberofSeasonsClick();
    d.StartMonth->setCurrentIndex(6);
    d.StartMonthChange();
    return static_cast<int>(mrOk);
  });
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{});
  ExpectLog("stats_annual.log");
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->ResultSheet);

  // Overall, with the lag-1 autocorrelation; no group.
  Main->ResultLog->Clear();
  Run<TStatisticsDlg>(Main->OverallStatistics1, [](TStatisticsDlg& d) {
    EXPECT_FALSE(d.DateList->isEnabled() || d.NumberofSeasons->isEnabled());
    EXPECT_TRUE(d.chkAutoCorrelation->isEnabled());
    ChooseStatistics(d, {"Flow", "NO3"}, "");
    return static_cast<int>(mrOk);
  });
  ExpectLog("stats_overall.log");
  const std::vector<std::string> overall = Log();
  EXPECT_TRUE(StatisticsDlg->DateList->isEnabled());

  // Removing the date in the seasonal dialog gives the overall report, lag
  // included.
  Main->ResultLog->Clear();
  Run<TStatisticsDlg>(Main->Seasonalannual1, [](TStatisticsDlg& d) {
    d.XList->item(0)->setSelected(true);
    d.XBtnClick();
    EXPECT_TRUE(d.OverallSelected());
    EXPECT_TRUE(d.chkAutoCorrelation->isEnabled());
    ChooseStatistics(d, {"NO3"}, "");
    return static_cast<int>(mrOk);
  });
  // The same rows as the overall command: NO3's report is the end of its log.
  const std::vector<std::string> log = Log();
  ASSERT_LT(log.size(), overall.size());
  EXPECT_EQ(log, std::vector<std::string>(overall.end() - static_cast<long>(log.size()), overall.end()));
}

TEST_F(AnalysisCommands, StatisticsDialogRefusalsInOrder) {
  Open("stats.csv");
  TStatisticsDlg& d = *StatisticsDlg;
  d.Kinds = Main->Kinds();
  struct TCase {
    std::string Name;
    bool OnlyLag;      // every box cleared but the lag-1 one
    bool RemoveDate;   // the date taken out while "Annual statistics" stays
    bool Variable;
    std::vector<std::string> Messages;
  };
  const std::vector<TCase> cases = {
      // The lag-1 box is disabled for the annual tables: it alone chose
      // nothing, yet the dialog closed and wrote empty tables.
      {"lag only, disabled", true, false, true, {NoStatisticsMessage}},
      {"no date", false, true, true, {NoDateVariableMessage}},
      {"no variable", false, false, false, {"No variables selected for analysis"}},
      {"complete", false, false, true, {}},
  };
  for (const auto& k : cases) {
    d.FillLists(*Main->ColumnList, true);
    d.SelectOverall(false);
    d.AllDataChk->setEnabled(true);
    d.FormShow();
    for (QCheckBox* box : {d.ChkSample, d.ChkSampleperiod, d.ChkMin, d.ChkMax, d.ChkMean, d.ChkMedian, d.ChkSD,
                           d.chkAutoCorrelation})
      box->setChecked(!k.OnlyLag || box == d.chkAutoCorrelation);
    if (k.RemoveDate) d.XList->clear();
    if (k.Variable) ChooseStatistics(d, {"Flow"}, "");
    ui.Messages.clear();
    EXPECT_EQ(d.FormCloseQuery(), k.Messages.empty()) << k.Name;
    EXPECT_EQ(ui.MessageTexts(), k.Messages) << k.Name;
  }
  EXPECT_EQ(d.SelectedStatistics, (std::vector<std::string>{"Sample size", "Sampling period", "Minimum", "Maximum",
                                                            "Mean", "Median", "Standard deviation (denom. = n-1)"}));
  d.Cancelled = true;
  EXPECT_TRUE(d.FormCloseQuery());
  // Without a date column the seasonal command stops before its dialog.
  ui.Messages.clear();
  Open("fdr.csv");
  Main->Seasonalannual1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Data file should contain at least one recognised date "
                                                        "variable for this analysis\rSee help file for possible date "
                                                        "formats"});
}

// --- Kruskal-Wallis -------------------------------------------------------------------

namespace {
struct TSampleChoice {
  std::vector<std::string> Variables;
  std::string Grouping, ByGroup;
  bool Fdr = false;
  TDateTime Split = 0;  // the split date when the grouping variable is a date
};

void ChooseSamples(TSampleListsDlg& d, const TSampleChoice& c) {
  const auto& k = d.Controls();
  auto pick = [&](const std::string& name) {
    k.VarList->clearSelection();
    for (int i = 0; i < k.VarList->count(); ++i)
      if (k.VarList->item(i)->text().toStdString() == name) k.VarList->item(i)->setSelected(true);
  };
  for (const std::string& v : c.Variables) {
    pick(v);
    d.IncludeXBtnClick();
  }
  if (!c.Grouping.empty()) {
    pick(c.Grouping);
    d.YbtnClick();
  }
  if (c.Split != 0) d.SetSplitDate(c.Split);
  if (!c.ByGroup.empty()) {
    pick(c.ByGroup);
    d.GrpBtnClick();
  }
  k.chkFdR->setChecked(c.Fdr);
  d.chkFdRClick();
}
}  // namespace

TEST_F(AnalysisCommands, KruskalWallisBySitesDateSplitAndTwoVariables) {
  Open("kw.csv");
  struct TCase {
    TSampleChoice Choice;
    std::string Golden;
  };
  const std::vector<TCase> cases = {
      // Three sites, per plant, four probabilities adjusted.
      {{{"X", "Y"}, "Site", "Plant", true}, "kw_sites.log"},
      // A row dated on the split date counts before it.
      {{{"X"}, "Date", "", false, EncodeDate(2010, 12, 11)}, "kw_date.log"},
      {{{"X", "Y"}, "", "", false}, "kw_two.log"},
  };
  for (const auto& k : cases) {
    Main->ResultLog->Clear();
    KruskalDlg->DataChanged = true;
    Run<TKruskalDlg>(Main->KruskalWallis, [&](TKruskalDlg& d) {
      ChooseSamples(d, k.Choice);
      return static_cast<int>(mrOk);
    });
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{}) << k.Golden;
    ExpectLog(k.Golden);
  }
  EXPECT_TRUE(Main->ResultSheet->isVisible() || Main->MainPage->currentWidget() == Main->ResultSheet);
}

// The date split box dropped the day of a date typed over its whole text
// ("31/12/1898" became 2/12/1898) and cut a typed day to the month it held;
// its two sets were labelled "<" and ">" though the first holds the split
// date itself. A date typed whole is taken whole, one that does not exist
// or lies outside the dates of the column is refused with a message, and
// the first set reads "<=".
TEST_F(AnalysisCommands, TheSplitDateIsTakenAsTypedAndItsSetIncludesIt) {
  Open("kw.csv");
  // Keys as the keyboard sends them to the box.
  const auto send = [](QWidget* box, int key, const QString& text, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(box, &release);
  };
  const auto typeOver = [&](QDateEdit* box, const QString& typed) {
    send(box, Qt::Key_A, "a", Qt::ControlModifier);
    for (const QChar c : typed) send(box, c == '/' ? Qt::Key_Slash : Qt::Key_0 + (c.unicode() - '0'), QString(c));
  };
  KruskalDlg->DataChanged = true;
  std::vector<std::string> refusals;
  Run<TKruskalDlg>(Main->KruskalWallis, [&](TKruskalDlg& d) {
    ChooseSamples(d, {{"X"}, "Date", "", false});
    QDateEdit* box = d.DatePick;
    const QString range = "' is not between " + box->minimumDate().toString("d/MM/yyyy") + " and " +
                          box->maximumDate().toString("d/MM/yyyy");
    const struct {
      QDate Held;
      const char* Typed;
      QDate Taken;  // the date held where refused
      QString Refused;
    } cases[] = {
        {QDate(2010, 6, 14), "31/12/2010", QDate(2010, 12, 31), ""},
        {QDate(2010, 11, 21), "31/12/2010", QDate(2010, 12, 31), ""},
        {QDate(2010, 11, 21), "31/04/2011", QDate(2010, 11, 21), "'31/04/2011' is not a valid date"},
        {QDate(2010, 11, 21), "31/12/1898", QDate(2010, 11, 21), "'31/12/1898" + range},
        {QDate(2010, 6, 14), "11/12/2010", QDate(2010, 12, 11), ""},
    };
    for (const auto& c : cases) {
      ui.Messages.clear();
      box->setDate(c.Held);
      typeOver(box, c.Typed);
      EXPECT_EQ(box->date(), c.Taken) << c.Typed;
      EXPECT_EQ(ui.MessageTexts(), c.Refused.isEmpty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.Refused.toStdString()})
          << c.Typed;
    }
    // A press on the box's button ends the typing: a year of three digits
    // is no year, and the calendar does not open on the date held.
    ui.Messages.clear();
    box->setDate(QDate(2010, 6, 14));
    typeOver(box, "31/12/201");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(box->width() - 4, box->height() / 2), QPointF(),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    EXPECT_EQ(box->date(), QDate(2010, 6, 14));
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"'31/12/201' is not a valid date"});
    box->setDate(QDate(2010, 12, 11));
    ui.Messages.clear();
    return static_cast<int>(mrOk);
  });
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{});
  ExpectLog("kw_date.log");
  EXPECT_NE(UnescapeReportText(Log()[4]).find("<= 11/12/10"), std::string::npos) << Log()[4];
  EXPECT_NE(UnescapeReportText(Log()[5]).find("> 11/12/10"), std::string::npos) << Log()[5];
}

// A row joins the first sample whose name is its site without regard to
// letter case, found by one look-up however many sites there are: the
// sorted names A, B, a, b take every row in A and B.
TEST_F(AnalysisCommands, KruskalWallisSamplesIgnoreLetterCase) {
  Open("kw_case.csv");
  KruskalDlg->DataChanged = true;
  Run<TKruskalDlg>(Main->KruskalWallis, [](TKruskalDlg& d) {
    ChooseSamples(d, {{"X"}, "Site", "", false});
    return static_cast<int>(mrOk);
  });
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{});
  std::vector<std::string> counts;
  for (const std::string& line : Log())
    if (line.rfind("2 X~", 0) == 0 || line.rfind("2 ~", 0) == 0)
      counts.push_back(line.substr(0, line.find('~', line.find('~', 4) + 1)));
  // Empty samples add no degree of freedom: R's kruskal.test of the two
  // gives 0.4102564.
  EXPECT_EQ(counts, (std::vector<std::string>{"2 X~A~6", "2 ~B~6", "2 ~a~0", "2 ~b~0", "2 X~0.410256~1"}));
}

TEST_F(AnalysisCommands, KruskalWallisRefusals) {
  Open("kw.csv");
  TKruskalDlg& d = *KruskalDlg;
  d.Kinds = Main->Kinds();
  // The close query: two variables alone, or variables with a grouping one.
  struct TChoiceCase {
    TSampleChoice Choice;
    bool Accepted;
  };
  const std::vector<TChoiceCase> choices = {
      {{{"X"}, "", ""}, false}, {{{"X", "Y"}, "", ""}, true}, {{{"X", "Y", "Date"}, "", ""}, false},
      {{{"X"}, "Site", ""}, true}, {{{}, "Site", ""}, false}};
  for (const auto& k : choices) {
    d.FillLists(*Main->ColumnList);
    d.FormShow();
    ChooseSamples(d, k.Choice);
    ui.Messages.clear();
    EXPECT_EQ(d.FormCloseQuery(), k.Accepted) << k.Choice.Variables.size();
    EXPECT_EQ(ui.MessageTexts(), k.Accepted ? std::vector<std::string>{}
                                            : std::vector<std::string>{"No variables selected for analysis"});
  }
  // A text column is not analysed.
  d.FillLists(*Main->ColumnList);
  ChooseSamples(d, {{"Plant"}, "", ""});
  EXPECT_EQ(d.XList->count(), 0);
  EXPECT_EQ(ui.MessageTexts().back(), "Selected variable is not numeric");

  // The command's own stops: the filter leaves no row with a site, and one
  // site only.
  struct TStopCase {
    std::string Filter;  // value of Site the filter keeps
    std::string Message;
  };
  for (const auto& k : std::vector<TStopCase>{{"Z", "Insufficient data for any analysis"}, {"A", "Only one group in Site"}}) {
    Main->FilterActive = true;
    Main->Filter.Active = true;
    Main->Filter.First.Column = 2;  // Site
    Main->Filter.First.Comparison = " =";
    Main->Filter.First.Value = k.Filter;
    Main->ApplyFilter();
    Main->ResultLog->Clear();
    ui.Messages.clear();
    d.DataChanged = true;
    Run<TKruskalDlg>(Main->KruskalWallis, [](TKruskalDlg& dlg) {
      ChooseSamples(dlg, {{"X"}, "Site", ""});
      return static_cast<int>(mrOk);
    });
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{k.Message});
    EXPECT_EQ(Main->ResultLog->Count(), 0);
    EXPECT_TRUE(Main->SelectedColumns.Empty());
  }
}

// --- Equivalence ----------------------------------------------------------------------

TEST_F(AnalysisCommands, EquivalenceOfIndependentAndPairedSamples) {
  Open("kw.csv");
  struct TCase {
    QAction* Command;
    TSampleChoice Choice;
    std::string Upper, Lower;
    int Reference;
    std::string Golden;
  };
  const std::vector<TCase> cases = {
      // The two plants, limits in % of the first plant's mean.
      {Main->Independentsamples1, {{"X", "Y"}, "Plant", ""}, "10%", "-10%", 0, "eq_plants_pct.log"},
      // X against Y paired by row (rows with a blank in either are left
      // out), limits as amounts, the last set the reference.
      {Main->Pairedsamples1, {{"X", "Y"}, "", ""}, "1", "-1", 1, "eq_paired.log"},
      // Per site, levels from the false discovery rate of six comparisons.
      {Main->Independentsamples1, {{"X", "Y"}, "Plant", "Site", true}, "1.5", "-1.5", 0, "eq_fdr.log"},
      // No limits: the hypothesis of no difference alone, before and after a date.
      {Main->Independentsamples1, {{"X"}, "Date", "", false, EncodeDate(2010, 12, 11)}, "", "", 0, "eq_date.log"},
  };
  for (const auto& k : cases) {
    Main->ResultLog->Clear();
    EquivalenceDlg->DataChanged = true;
    Run<TEquivalenceDlg>(k.Command, [&](TEquivalenceDlg& d) {
      ChooseSamples(d, k.Choice);
      d.edtUpper->setText(QString::fromStdString(k.Upper));
      d.edtLower->setText(QString::fromStdString(k.Lower));
      d.ReferenceSite->setCurrentIndex(k.Reference);
      return static_cast<int>(mrOk);
    });
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{}) << k.Golden;
    ExpectLog(k.Golden);
  }
  EXPECT_EQ(EquivalenceDlg->windowTitle().toStdString(), "Equivalence test of independent samples");
}

// Each hypothesis (H0, He, Hi) is decided by the step-up rule on its own P
// values, as R's p.adjust(p, "BH") <= alpha decides it, and the heading
// states the cut-off the rule used (tests/reference/trend/equivalence_fdr.R
// wrote eq_fdr_decisions.txt). He's level used to follow from Hi's, which
// rejected He at P = 0.69 and at ToothGrowth's 0.0203 and 0.0484 (BH 0.061
// and 0.073).
TEST_F(AnalysisCommands, EquivalenceHypothesesUnderTheFalseDiscoveryRateAsBenjaminiHochberg) {
  std::map<std::string, std::vector<std::string>> expected;
  {
    std::ifstream in(TestDataPath("trend/analysis/eq_fdr_decisions.txt"));
    for (std::string line; std::getline(in, line);) {
      const size_t bar = line.find('|');
      expected[line.substr(0, bar)].push_back(line.substr(bar + 1));
    }
  }
  struct TCase {
    std::string Name, File;
    TSampleChoice Choice;
    std::string Upper, Lower;
  };
  const std::vector<TCase> cases = {
      {"two", "eq_two_groups.csv", {{"Value"}, "Site", "Group"}, "1", "-1"},
      {"eight", "eq_groups.csv", {{"Value"}, "Site", "Group"}, "1", "-1"},
      {"toothgrowth", "toothgrowth.csv", {{"len"}, "supp", "dose"}, "20%", "-20%"},
  };
  for (const auto& k : cases) {
    Open(k.File);
    for (bool fdr : {false, true}) {
      const std::string name = k.Name + (fdr ? " fdr" : "");
      Main->ResultLog->Clear();
      EquivalenceDlg->DataChanged = true;
      Run<TEquivalenceDlg>(Main->Independentsamples1, [&](TEquivalenceDlg& d) {
        TSampleChoice choice = k.Choice;
        choice.Fdr = fdr;
        ChooseSamples(d, choice);
        d.edtUpper->setText(QString::fromStdString(k.Upper));
        d.edtLower->setText(QString::fromStdString(k.Lower));
        d.ReferenceSite->setCurrentIndex(0);
        return static_cast<int>(mrOk);
      });
      EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{}) << name;
      // The log read back in the fixture's terms: the cut-off sentences, then
      // per comparison its group, the three decisions and the verdict.
      std::vector<std::string> actual;
      std::string group, verdict, h0, hi;
      auto word = [](const std::string& line, const std::string& after) {
        const size_t at = line.find(after) + after.size();
        return line.substr(at, line.find(',', at) - at);
      };
      auto text = [](const std::string& line) { return line.substr(2, line.find('|') - 2); };
      for (const std::string& line : Log()) {
        if (line.rfind("0 When adjusted, ", 0) == 0) actual.push_back("cutoff|" + line.substr(2));
        else if (line.rfind("2 By group: ", 0) == 0) group = text(line).substr(10);
        else if (line.rfind("2 H{\\sub 0}", 0) == 0) h0 = word(line, "~");
        else if (line.rfind("2 H{\\sub i}", 0) == 0) hi = word(line, "~");
        else if (line.rfind("2 H{\\sub e}", 0) == 0)
          actual.push_back(group + "|" + h0 + "|" + hi + "|" + word(line, "~") + "|" + verdict);
        else if (line.rfind("2 ", 0) == 0 && line.find('~') == std::string::npos && line.find("Variable: ") == std::string::npos)
          verdict = text(line);
      }
      EXPECT_EQ(actual, expected[name]) << name;
    }
  }
  // The whole report of one case, whose numbers analysis_commands.R checks.
  ExpectLog("eq_toothgrowth_fdr.log");
}

// The level stands between the last significant P and the next one even
// where alpha / m is far below the 1e-5 step that keeps it off the P.
TEST(EquivalenceFdr, LevelSeparatesTheSignificantFromTheNextP) {
  TDynamicDoubleArray p = TDynamicDoubleArray::FromVector({1.2e-5, 4e-6});
  const TFdrLevel level = FdrLevel(p, 1e-5);  // 4e-6 passes 5e-6, 1.2e-5 fails 1e-5
  EXPECT_EQ(level.Significant, 1);
  EXPECT_DOUBLE_EQ(level.Threshold, 4e-6);
  EXPECT_GE(level.Percent / 100, 4e-6);
  EXPECT_LT(level.Percent / 100, 1.2e-5);
}

TEST_F(AnalysisCommands, EquivalenceDialogRefusalsInOrder) {
  Open("kw.csv");
  TEquivalenceDlg& d = *EquivalenceDlg;
  d.Kinds = Main->Kinds();
  struct TCase {
    TSampleChoice Choice;
    std::string Upper, Lower;
    std::vector<std::string> Messages;
    bool Closes;
    bool Percent;
  };
  const std::vector<TCase> cases = {
      {{{"X"}, "", ""}, "", "", {NoSetVariableMessage}, false, false},
      {{{}, "Plant", ""}, "", "", {NoEquivalenceVariableMessage}, false, false},
      // Every later check still runs after a failed one.
      {{{"X"}, "", ""}, "a", "", {NoSetVariableMessage, UpperBoundMessage, LowerBoundMessage, EqualBoundsMessage}, false, false},
      {{{"X"}, "Plant", ""}, "2", "2", {EqualBoundsMessage, PositiveLowerBoundWarning}, false, false},
      {{{"X"}, "Plant", ""}, "-5", "-2", {UpperBelowLowerMessage}, false, false},
      {{{"X"}, "Plant", ""}, "10%", "-5", {MixedBoundsMessage}, false, false},
      {{{"X"}, "Plant", ""}, "5", "2", {PositiveLowerBoundWarning}, true, false},
      {{{"X"}, "Plant", ""}, "10%", "-10%x", {}, true, true},
      {{{"X", "Y"}, "", ""}, "", "", {}, true, false},
  };
  for (const auto& k : cases) {
    d.FillLists(*Main->ColumnList);
    d.FormShow();
    ChooseSamples(d, k.Choice);
    d.edtUpper->setText(QString::fromStdString(k.Upper));
    d.edtLower->setText(QString::fromStdString(k.Lower));
    ui.Messages.clear();
    EXPECT_EQ(d.FormCloseQuery(), k.Closes) << k.Upper << " " << k.Lower;
    EXPECT_EQ(ui.MessageTexts(), k.Messages) << k.Upper << " " << k.Lower;
    EXPECT_EQ(d.BoundsArePercent, k.Percent) << k.Upper << " " << k.Lower;
  }
  // The adjustment needs a by-group variable; a date column as the set
  // variable offers the split and its reference items.
  d.FillLists(*Main->ColumnList);
  d.FormShow();
  EXPECT_FALSE(d.chkFdR->isEnabled());
  ChooseSamples(d, {{"X"}, "Date", "Site"});
  EXPECT_TRUE(d.chkFdR->isEnabled());
  EXPECT_TRUE(d.DatePick->isEnabled());
  EXPECT_EQ(d.ReferenceSite->itemText(0).toStdString(), "Data on or before the date split");
  // Moved back, where no split applies, the sides of a split date went on
  // being offered as the reference set.
  d.Ylist->item(0)->setSelected(true);
  d.YbtnClick();
  EXPECT_FALSE(d.DatePick->isEnabled());
  EXPECT_EQ(d.ReferenceSite->itemText(0).toStdString(), "Grouping variable of first data item");
  EXPECT_EQ(d.ReferenceSite->itemText(1).toStdString(), "Grouping variable of last data item");
  // After another file was opened the lists came back with no set variable
  // chosen, and the reference list still offered the sides of the split
  // date chosen before; in the seasonally adjusted test's dialog alike.
  const auto pickDate = [](QListWidget* list) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text() == "Date") list->item(i)->setSelected(true);
  };
  const auto offered = [](QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
  };
  const std::vector<std::string> sides = {"Data on or before the date split", "Data after the date split"};
  const std::vector<std::string> values = {"Grouping variable of first data item", "Grouping variable of last data item"};
  for (const bool again : {false, true}) {
    ui.Messages.clear();
    if (again) Open("kw.csv");
    Run<TEquivalenceDlg>(Main->Independentsamples1, [&](TEquivalenceDlg& dlg) {
      EXPECT_EQ(dlg.Ylist->count(), 0);
      EXPECT_EQ(offered(dlg.ReferenceSite), values);
      pickDate(dlg.VarList);
      dlg.YbtnClick();
      EXPECT_EQ(offered(dlg.ReferenceSite), sides);
      return static_cast<int>(mrCancel);
    });
    Run<TSeasonallyAdjustedEquivalenceDlg>(Main->Seasonallyadjustedindependent1,
                                           [&](TSeasonallyAdjustedEquivalenceDlg& dlg) {
      EXPECT_EQ(dlg.Ylist->count(), 0);
      EXPECT_EQ(offered(dlg.ReferenceSite), values);
      pickDate(dlg.VarList);
      dlg.YBtnClick();
      EXPECT_EQ(offered(dlg.ReferenceSite), sides);
      return static_cast<int>(mrCancel);
    });
  }
  // A third plant stops the command.
  ui.Messages.clear();
  Main->ResultLog->Clear();
  Main->DataGrid->SetCells(3, 1, "East");
  EquivalenceDlg->DataChanged = true;
  Run<TEquivalenceDlg>(Main->Independentsamples1, [](TEquivalenceDlg& dlg) {
    ChooseSamples(dlg, {{"X"}, "Plant", ""});
    return static_cast<int>(mrOk);
  });
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"More than two groups in Plant"});
  EXPECT_EQ(Main->ResultLog->Count(), 0);
}

// --- Event analysis -------------------------------------------------------------------

namespace {
struct TEventChoice {
  std::string Variable1{}, Condition1{}, Text1{}, Join{}, Variable2{}, Condition2{}, Text2{}, ByGroup{};
  int Seasons = 2;  // item of "Number of seasons per year": 4 seasons
  bool Separate = false;
};

void ChooseEvent(TEventDlg& d, const TEventChoice& c) {
  auto set = [](QComboBox* box, const std::string& text) {
    box->setCurrentIndex(box->findText(QString::fromStdString(text)));
  };
  set(d.Variable1, c.Variable1);
  d.Variable1Change();
  set(d.Condition1, c.Condition1);
  d.Text1->setText(QString::fromStdString(c.Text1));
  set(d.Condition3, c.Join);
  d.Condition3Change();
  set(d.Variable2, c.Variable2);
  d.Variable2Change();
  set(d.Condition2, c.Condition2);
  d.Text2->setText(QString::fromStdString(c.Text2));
  set(d.GrpList, c.ByGroup);
  QRadioButton* seasons[] = {d.NumberofSeasons0, d.NumberofSeasons1, d.NumberofSeasons2,
                             d.NumberofSeasons3, d.NumberofSeasons4, d.NumberofSeasons5};
  seasons[c.Seasons]->setChecked(true);
  d.NumberofSeasonsClick();
  (c.Separate ? d.ContinuousChk : d.TotalChk)->setChecked(true);
}
}  // namespace

TEST_F(AnalysisCommands, EventAnalysisPerSiteWithEventPlots) {
  Main->resize(1024, 700);
  Open("events.csv");
  Run<TEventDlg>(Main->Eventanalysis1, [](TEventDlg& d) {
    EXPECT_EQ(Texts(d.XList), std::vector<std::string>{"Date"});
    ChooseEvent(d, {"Flow", " >", "30", "", "", "", "", "Site"});
    return static_cast<int>(mrOk);
  });
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"12 missing values"});
  ExpectLog("ev_sites.log");
  EXPECT_EQ(Main->MainPage->tabText(Main->MainPage->indexOf(Main->ScatterSheet)).toStdString(), "Event plot");
  const QList<TGraph*> graphs = PageGraphs(Main->ScatterSheet);
  ASSERT_EQ(graphs.size(), 2);
  EXPECT_EQ(graphs[0]->PageIndex, 0);
  EXPECT_EQ(graphs[1]->PageIndex, 1);
  // Side by side or one above the other, whichever is larger, as the page tiles them.
  const QRect page = Main->ScatterSheet->contentsRect();
  const TTiling tiling = TileGraphs(2, page.width(), page.height());
  EXPECT_EQ(graphs[1]->geometry(), QRect(tiling.Graphs[1].Left, tiling.Graphs[1].Top, tiling.Graphs[1].Width(),
                                         tiling.Graphs[1].Height()));
  ExpectGolden(DumpGraph(*graphs[0]), "ev_sites_upper.dump");

  // "and" a second condition, separate events, one group: no magnitudes.
  Main->ResultLog->Clear();
  ui.Messages.clear();
  Run<TEventDlg>(Main->Eventanalysis1, [](TEventDlg& d) {
    ChooseEvent(d, {"Flow", " >=", "30", " and", "Temp", " <", "10", "", 2, true});
    return static_cast<int>(mrOk);
  });
  ExpectLog("ev_and.log");
  ASSERT_EQ(PageGraphs(Main->ScatterSheet).size(), 1);
  ExpectGolden(DumpGraph(*PageGraphs(Main->ScatterSheet)[0]), "ev_and.dump");

  // One season a year: no comparison and no plot; the page keeps the last
  // run's plot and caption.
  Main->ResultLog->Clear();
  Main->MainPage->setTabText(Main->MainPage->indexOf(Main->ScatterSheet), "Trend plot");
  Run<TEventDlg>(Main->Eventanalysis1, [](TEventDlg& d) {
    ChooseEvent(d, {"Flow", " >", "30", "", "", "", "", "", 5});
    return static_cast<int>(mrOk);
  });
  EXPECT_EQ(PageGraphs(Main->ScatterSheet).size(), 1);
  EXPECT_EQ(Main->MainPage->tabText(Main->MainPage->indexOf(Main->ScatterSheet)).toStdString(), "Trend plot");
  for (const std::string& line : Log()) EXPECT_EQ(line.find("Analysis of Variance"), std::string::npos);
  // Without a join the annual run has its magnitudes too.
  const std::vector<std::string> annual = Log();
  EXPECT_NE(std::find(annual.begin(), annual.end(), "2 Year season begins~Average magnitude of instances recorded"),
            annual.end());
}

// A blank value is left out before counting: inside a run of samples that
// meet the condition it does not end the event (as the help says). Flow
// above 30 in 40 45 _ 50 | 10 | 60: two events of four instances.
TEST_F(AnalysisCommands, EventAnalysisRunsOnOverABlankValue) {
  const std::string file = WorkPath("blank_in_run.csv");
  std::ofstream(file) << "Date,Flow\n15/01/2000,40\n15/02/2000,45\n15/03/2000,\n15/04/2000,50\n"
                         "15/05/2000,10\n15/06/2000,60\n";
  OpenFile(file);
  std::vector<std::string> rows;
  for (const bool separate : {true, false}) {
    Main->ResultLog->Clear();
    ui.Messages.clear();
    Run<TEventDlg>(Main->Eventanalysis1, [separate](TEventDlg& d) {
      ChooseEvent(d, {"Flow", " >", "30", "", "", "", "", "", 5, separate});
      return static_cast<int>(mrOk);
    });
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"1 missing value"});
    for (const std::string& line : Log())
      if (line.rfind("2 2000~", 0) == 0) rows.push_back(line);
  }
  // Events, then instances, each with the average magnitude of the instances.
  EXPECT_EQ(rows, (std::vector<std::string>{"2 2000~2", "2 2000~48.750000", "2 2000~4", "2 2000~48.750000"}));
}

// The dialog's first opening on a file of one date column looked unlike the
// later ones: no "Date variables" list and the chosen date's list greyed.
TEST_F(AnalysisCommands, EventDialogLooksTheSameAtEveryOpening) {
  Open("events.csv");
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    Run<TEventDlg>(Main->Eventanalysis1, [](TEventDlg& d) {
      EXPECT_EQ(Texts(d.XList), std::vector<std::string>{"Date"});
      for (QWidget* w : std::initializer_list<QWidget*>{d.DateList, d.XBtn, d.DateVarLabel})
        EXPECT_TRUE(w->isVisibleTo(&d)) << w->objectName().toStdString();
      EXPECT_TRUE(d.XList->isEnabled());
      return static_cast<int>(mrCancel);
    });
  }
}

TEST_F(AnalysisCommands, EventDialogRefusalsInOrder) {
  Open("events.csv");
  TEventDlg& d = *EventDlg;
  d.Kinds = Main->Kinds();
  struct TCase {
    TEventChoice Choice;
    std::vector<std::string> Messages;
  };
  const std::vector<TCase> cases = {
      {{"", " >", "30"}, {"No variables selected for analysis"}},
      {{"Flow", " >", "30", " and"}, {SelectSecondaryVariableMessage}},
      // A threshold that is no number made no record count, silently.
      {{"Flow", " >", "thirty"}, {"Enter a number to compare Flow with"}},
      {{"Flow", " >", "30", " or", "Temp", " <", ""}, {"Enter a number to compare Temp with"}},
      {{"Flow", " >", "<30"}, {}},
      {{"Flow", " >", "30", " and", "Temp", " <", "10"}, {}},
  };
  for (const auto& k : cases) {
    d.FillLists(*Main->ColumnList);
    d.FormShow();
    ChooseEvent(d, k.Choice);
    ui.Messages.clear();
    EXPECT_EQ(d.FormCloseQuery(), k.Messages.empty()) << k.Choice.Text1;
    EXPECT_EQ(ui.MessageTexts(), k.Messages) << k.Choice.Text1;
  }
  EXPECT_EQ(d.CriteriaText, (std::vector<std::string>{"Event criteria used:", "Flow  > 30", " and", "Temp  < 10"}));
  // A second variable without a join.
  d.Condition3->setCurrentIndex(0);
  d.Variable2->setEnabled(true);
  ui.Messages.clear();
  EXPECT_FALSE(d.FormCloseQuery());
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{SelectSecondaryComparisonMessage});
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
