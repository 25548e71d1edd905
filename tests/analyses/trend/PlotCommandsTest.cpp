// The X-Y, box, CuSum and seasonal box plots end to end through the main
// window: a fixture file loaded, the dialogs answered through the scripted
// modal interface, the result log and each graph's content dumped as text
// and compared with golden files whose numbers were checked against R
// (tests/reference/plot/plot_commands.R).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "CellPropGrid.h"
#include "DateTime.h"
#include "CommandFixture.h"
#include "GamOptionsDlg.h"
#include "Graph.h"
#include "TestCanvas.h"
#include "TestModalUI.h"
#include "GraphDump.h"
#include "PlotCommands.h"
#include "PlotDialogs.h"
#include "QuilloraneMain.h"
#include "ResultLog.h"
#include "SeasonDlg.h"
#include "ui_SeasonDlg.h"

namespace {
class PlotCommands : public TCommandTest {
protected:
  PlotCommands() : TCommandTest("plot/commands/") {}
  void SetUp() override {
    TCommandTest::SetUp();
    Open("sites.csv");
    // A page of known size: 1000 by 500 pixels of client area.
    Main->ScatterSheet->setContentsMargins(0, 0, 0, 0);
  }
  static std::string Tab() {
    return Main->MainPage->tabText(Main->MainPage->indexOf(Main->ScatterSheet)).toStdString();
  }
  static std::string Dump() { return DumpGraphs(Graphs()); }
  static void Select(QListWidget* list, const std::string& text) { TCommandTest::Select(list, {text}); }
  // An X-Y plot of y on x, and a box plot of y, from freshly filled lists.
  void PlotXY(const char* x, const char* y) {
    ScatterplotDlg->DataChanged = true;
    ui.AnswerModal([x, y](TModalForm& form) {
      auto& d = static_cast<TScatterplotDlg&>(form);
      Select(d.VarList, x);
      d.XbtnClick();
      Select(d.VarList, y);
      d.YBtnClick();
      return static_cast<int>(mrOk);
    });
    Main->Scatterplot1->trigger();
  }
  void PlotBox(const char* y) {
    BoxPlotDlg->DataChanged = true;
    ui.AnswerModal([y](TModalForm& form) {
      auto& d = static_cast<TBoxPlotDlg&>(form);
      Select(d.VarList, y);
      d.YbtnClick();
      return static_cast<int>(mrOk);
    });
    Main->Boxplot1->trigger();
  }
};
}  // namespace

// Three groups and a fourth ("a") whose name differs from "A" only by case:
// the box plot matches names without regard to case, so "a" has no row. Its
// category stays empty and the categories after it are still filled.
TEST_F(PlotCommands, BoxPlotPerSite) {
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TBoxPlotDlg&>(form);
    EXPECT_EQ(Texts(d.VarList), (std::vector<std::string>{"Site", "Value", "Flow", "Sample"}));
    EXPECT_FALSE(d.DateList->isEnabled());
    EXPECT_FALSE(d.XList->isEnabled());
    Select(d.VarList, "Value");
    d.YbtnClick();
    Select(d.VarList, "Flow");
    d.YbtnClick();
    Select(d.VarList, "Site");
    d.GrpBtnClick();
    return static_cast<int>(mrOk);
  });
  Main->Boxplot1->trigger();
  EXPECT_TRUE(BoxPlotDlg->DateList->isEnabled());
  EXPECT_EQ(Tab(), "Box plot");
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->ScatterSheet);
  ExpectLog("box_sites.log");
  ExpectGolden(Dump(), "box_sites.dump");
}

TEST_F(PlotCommands, BoxPlotWithoutGroupHasOneUnnamedBox) {
  PlotBox("Value");
  ExpectGolden(Dump(), "box_all.dump");
}

// Site C keeps two complete rows, which lie on their line: detrended they
// are flat, and the rounding left by the detrend is not scaled up into a
// step.
TEST_F(PlotCommands, CuSumPerSiteStandardisedAndDetrended) {
  Main->MainPage->currentWidget()->resize(1000, 500);
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TCuSumPlotDlg&>(form);
    // The only date column is chosen at once.
    EXPECT_EQ(Texts(d.XList), std::vector<std::string>{"Date"});
    EXPECT_FALSE(d.XList->isEnabled());
    EXPECT_FALSE(d.DateList->isVisible());
    for (const char* v : {"Value", "Flow"}) {
      Select(d.VarList, v);
      d.YBtnClick();
    }
    Select(d.VarList, "Site");
    d.GrpBtnClick();
    d.StandardiseChk->setChecked(true);
    d.LinearChk->setChecked(true);
    return static_cast<int>(mrOk);
  });
  Main->CuSum1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"1 missing value"});
  EXPECT_EQ(Tab(), "CuSum plot");
  EXPECT_TRUE(Main->ResultLog->Count() == 0);
  const auto graphs = Graphs();
  ASSERT_EQ(graphs.size(), 4u);
  for (const TGraph* g : graphs)
    for (const auto& y : g->Axes->YSeries) EXPECT_NEAR(y[y.Length() - 1], 0, 1e-9);
  ExpectGolden(Dump(), "cusum_sites.dump");
}

TEST_F(PlotCommands, SeasonalBoxPlotWithExcludedSeasonAndTest) {
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TSeasonPlotDlg&>(form);
    Select(d.VarList, "Value");
    d.YBtnClick();
    d.Seasons2->setChecked(true);  // 4 seasons
    d.NumberofSeasonsClick();
    d.KruskalChk->setChecked(true);
    d.Button3Click();  // "Advanced": the second season left out
    EXPECT_TRUE(d.Seasons2->isChecked());
    return static_cast<int>(mrOk);
  });
  ui.AnswerModal([](TModalForm&) {
    for (QCheckBox* box : SeasonDlg->Form()->PageControl1->currentWidget()->findChildren<QCheckBox*>())
      if (box->text().contains("2")) box->click();
    return static_cast<int>(mrOk);
  });
  Main->Seasonalplot1->trigger();
  EXPECT_EQ(Tab(), "Seasonal plot");
  ExpectLog("season_4.log");
  ExpectGolden(Dump(), "season_4.dump");
}

TEST_F(PlotCommands, AnnualSeasonalBoxPlotLabelsWaterYears) {
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TSeasonPlotDlg&>(form);
    Select(d.VarList, "Value");
    d.YBtnClick();
    Select(d.VarList, "Site");
    d.GrpBtnClick();
    d.Seasons5->setChecked(true);  // annual
    d.StartMonth->setCurrentIndex(6);  // July
    d.NumberofSeasonsClick();
    d.KruskalChk->setChecked(true);
    return static_cast<int>(mrOk);
  });
  Main->Seasonalplot1->trigger();
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{"You cannot do a Kruskal-Wallis test for seasonal differences on annual data",
                                      "1 missing value"}));
  EXPECT_FALSE(SeasonPlotDlg->KruskalChk->isChecked());
  ExpectLog("season_annual.log");
  ExpectGolden(Dump(), "season_annual.dump");
}

TEST_F(PlotCommands, ScatterPlotTilesGroupsWithRightAxisAndLabels) {
  // Four groups on a page of 1000 by 500: two columns of 350 by 250.
  Main->MainPage->currentWidget()->resize(1000, 500);
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TScatterplotDlg&>(form);
    Select(d.VarList, "Flow");
    d.XbtnClick();
    Select(d.VarList, "Value");
    d.YBtnClick();
    Select(d.VarList, "Date");
    d.ZBtnClick();
    Select(d.VarList, "Site");
    d.GrpBtnClick();
    Select(d.VarList, "Sample");
    d.LabelBtnClick();
    return static_cast<int>(mrOk);
  });
  Main->Scatterplot1->trigger();
  EXPECT_EQ(Tab(), "Scatter plot");
  ExpectGolden(Dump(), "scatter_sites.dump");
}

// With a date X the points are sorted by date and their labels with them.
// A zero among the values rules out log axes; negative values alone do not.
TEST_F(PlotCommands, ScatterPlotRulesOutLogAxesForAZeroOnly) {
  Open("signs.csv");
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TScatterplotDlg&>(form);
    Select(d.VarList, "X");
    d.XbtnClick();
    Select(d.VarList, "Y");
    d.YBtnClick();
    Select(d.VarList, "Site");
    d.GrpBtnClick();
    return static_cast<int>(mrOk);
  });
  Main->Scatterplot1->trigger();
  const auto graphs = Graphs();
  ASSERT_EQ(graphs.size(), 2u);
  EXPECT_EQ(graphs[0]->Axes->Title, "Group Negative");
  EXPECT_FALSE(graphs[0]->Axes->NoLogLog);
  EXPECT_TRUE(graphs[1]->Axes->NoLogLog);
}

TEST_F(PlotCommands, ScatterPlotAgainstDateKeepsLabelsWithTheirPoints) {
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TScatterplotDlg&>(form);
    Select(d.VarList, "Date");
    d.XbtnClick();
    Select(d.VarList, "Flow");
    d.YBtnClick();
    Select(d.VarList, "Sample");
    d.LabelBtnClick();
    return static_cast<int>(mrOk);
  });
  Main->Scatterplot1->trigger();
  ExpectGolden(Dump(), "scatter_dates.dump");
}

// The kind checks of the buttons: a text column is refused for a numeric
// target and nothing moves; the group and label targets take any column.
TEST_F(PlotCommands, DialogButtonsCheckTheColumnKind) {
  ScatterplotDlg->Kinds = BoxPlotDlg->Kinds = Main->Kinds();
  TScatterplotDlg& s = *ScatterplotDlg;
  TBoxPlotDlg& b = *BoxPlotDlg;
  struct TCase {
    TPlotVariablesDlg* Dialog;
    QListWidget* Source;
    QListWidget* Target;
    std::function<void()> Click;
    bool Moves;
  } cases[] = {
      {&s, s.VarList, s.XList, [&] { s.XbtnClick(); }, false},
      {&s, s.VarList, s.Ylist, [&] { s.YBtnClick(); }, false},
      {&s, s.VarList, s.Zlist, [&] { s.ZBtnClick(); }, false},
      {&b, b.VarList, b.Ylist, [&] { b.YbtnClick(); }, false},
      {&s, s.VarList, s.GrpList, [&] { s.GrpBtnClick(); }, true},
      {&s, s.VarList, s.LabelList, [&] { s.LabelBtnClick(); }, true},
  };
  for (const TCase& c : cases) {
    c.Dialog->FillLists(*Main->ColumnList, false, c.Dialog == &b);
    c.Dialog->FormShow();
    ui.Messages.clear();
    Select(c.Source, "Site");
    c.Click();
    const bool moved = Texts(c.Target) == std::vector<std::string>{"Site"};
    EXPECT_EQ(moved, c.Moves) << c.Target->objectName().toStdString();
    EXPECT_EQ(ui.MessageTexts(), c.Moves ? std::vector<std::string>{}
                                         : std::vector<std::string>{"Selected variable is not numeric"});
  }
}

TEST_F(PlotCommands, DialogsRefuseAnIncompleteChoiceUnlessCancelled) {
  struct TCase {
    TPlotVariablesDlg* Dialog;
    const char* Message;
  } cases[] = {{ScatterplotDlg, "No variables selected for scatter plot"},
               {CuSumPlotDlg, "No variables selected for scatter plot"},
               {SeasonPlotDlg, "No variables selected for analysis"},
               {BoxPlotDlg, "No variables selected for analysis"}};
  for (const TCase& c : cases) {
    c.Dialog->Kinds = Main->Kinds();
    c.Dialog->FillLists(*Main->ColumnList, c.Dialog != ScatterplotDlg, c.Dialog == BoxPlotDlg);
    c.Dialog->FormShow();
    ui.Messages.clear();
    EXPECT_FALSE(c.Dialog->CloseQuery(mrOk));
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{c.Message});
    c.Dialog->Cancelled = true;
    EXPECT_TRUE(c.Dialog->CloseQuery(mrCancel));
  }
}

TEST_F(PlotCommands, ToggleRemoveAndSortButtons) {
  TScatterplotDlg& s = *ScatterplotDlg;
  s.Kinds = Main->Kinds();
  s.FillLists(*Main->ColumnList, false, false);
  s.FormShow();
  const std::vector<std::string> columnOrder{"Date", "Site", "Value", "Flow", "Sample"};
  EXPECT_EQ(Texts(s.VarList), columnOrder);
  // A toggle's entry not selected: the first click selects it, the next one
  // moves it back.
  Select(s.VarList, "Site");
  s.GrpBtnClick();
  EXPECT_EQ(s.GrpBtn->text().toStdString(), "<");
  s.GrpList->clearSelection();
  s.GrpBtnClick();
  EXPECT_EQ(Texts(s.GrpList), std::vector<std::string>{"Site"});
  s.GrpBtnClick();
  EXPECT_TRUE(Texts(s.GrpList).empty());
  EXPECT_EQ(s.GrpBtn->text().toStdString(), ">");
  // The scatter dialog's remove button selects entry 0 first.
  Select(s.VarList, "Value");
  s.YBtnClick();
  s.Ylist->clearSelection();
  s.ExcludeYbtnClick();
  EXPECT_EQ(Texts(s.Ylist), std::vector<std::string>{"Value"});
  s.ExcludeYbtnClick();
  EXPECT_TRUE(Texts(s.Ylist).empty());
  // The box plot's remove button does nothing without a selection.
  TBoxPlotDlg& b = *BoxPlotDlg;
  b.Kinds = Main->Kinds();
  b.FillLists(*Main->ColumnList, false, true);
  b.FormShow();
  Select(b.VarList, "Value");
  b.YbtnClick();
  b.Ylist->clearSelection();
  b.ExcludeYbtnClick();
  b.ExcludeYbtnClick();
  EXPECT_EQ(Texts(b.Ylist), std::vector<std::string>{"Value"});
  // Sorting, then the column order back.
  s.SortListChk->setChecked(true);
  s.SortListChkClick();
  EXPECT_EQ(Texts(s.VarList), (std::vector<std::string>{"Date", "Flow", "Sample", "Site", "Value"}));
  s.SortListChk->setChecked(false);
  s.SortListChkClick();
  EXPECT_EQ(Texts(s.VarList), columnOrder);
}

// The only date column is chosen at once, with the date list hidden; on the
// next showing, with the date chosen, the date list is offered again.
TEST_F(PlotCommands, SingleDateColumnIsChosenAtOnce) {
  TCuSumPlotDlg& d = *CuSumPlotDlg;
  d.Kinds = Main->Kinds();
  d.FillLists(*Main->ColumnList, true, false);
  Main->show();
  d.show();
  d.FormShow();
  EXPECT_EQ(Texts(d.XList), std::vector<std::string>{"Date"});
  EXPECT_FALSE(d.XList->isEnabled());
  EXPECT_FALSE(d.DateList->isVisible());
  EXPECT_FALSE(d.XBtn->isVisible());
  d.FormShow();
  EXPECT_TRUE(d.DateList->isVisible());
  EXPECT_TRUE(d.XList->isEnabled());
  d.XList->item(0)->setSelected(true);
  d.XbtnClick();
  EXPECT_EQ(Texts(d.DateList), std::vector<std::string>{"Date"});
  d.hide();
  Main->hide();
}

TEST(PlotYearLabels, SeasonYearsOfTheDatesSpan) {
  const TDynamicDateArray dates{EncodeDate(2000, 3, 10), EncodeDate(2003, 2, 10)};
  EXPECT_EQ(YearLabels(TDynamicIntegerArray{701}, dates).ToVector(),
            (std::vector<std::string>{"1999/2000", "2000/2001", "2001/2002", "2002/2003"}));
  EXPECT_EQ(YearLabels(TDynamicIntegerArray{101}, dates).ToVector(),
            (std::vector<std::string>{"2000", "2001", "2002", "2003"}));
}

// Graph options on a scatter plot: the loess overlay draws its curve and
// its fit line goes to the log; a group too small for the span says why
// it has none.
TEST_F(PlotCommands, LoessChosenInGraphOptionsDrawsItsCurve) {
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TScatterplotDlg&>(form);
    Select(d.VarList, "Flow");
    d.XbtnClick();
    Select(d.VarList, "Value");
    d.YBtnClick();
    Select(d.VarList, "Site");
    d.GrpBtnClick();
    return static_cast<int>(mrOk);
  });
  Main->Scatterplot1->trigger();
  Main->ActivateSheet(Main->ScatterSheet);
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TGamOptionsDlg&>(form);
    d.GSelectBox3->setCurrentIndex(d.GSelectBox3->count() - 1);  // "All"
    d.GSelectBox3Change();
    d.TwoDchk->setChecked(true);
    return static_cast<int>(mrOk);
  });
  Main->AxesBtnClick();
  const auto graphs = Graphs();
  ASSERT_EQ(graphs.size(), 4u);
  TAxes& a = *graphs[0]->Axes;  // site A, 36 samples
  for (TGraph* g : graphs) EXPECT_TRUE(g->Axes->ShowLoess);
  int curves = 0;
  for (int i = 0; i < Main->ResultLog->Count(); ++i)
    curves += (*Main->ResultLog)[i].rfind("Variation about mean explained by loess (2D) = ", 0) == 0;
  EXPECT_EQ(curves, 1);
  TTestCanvas canvas;
  DrawGraph(*graphs[0], canvas, 0, 0, 600, 400);
  char pen[16];
  std::snprintf(pen, sizeof pen, "pen=%06X/", static_cast<unsigned>(a.SeriesLineColor(0)));
  int drawn = 0;
  for (const std::string& call : canvas.Calls) drawn += call.rfind("Polyline ", 0) == 0 && call.find(pen) != std::string::npos;
  EXPECT_EQ(drawn, 1);
  // Site B has 6 samples: 30 % of them is too small a neighbourhood, which
  // its report says.
  bool told = false;
  for (int i = 0; i < Main->ResultLog->Count(); ++i)
    told = told || (*Main->ResultLog)[i].find("not fitted: alpha too small") != std::string::npos;
  EXPECT_TRUE(told);
}

// "All" in a graph selector gives every graph what the user changed on the
// page while it was chosen, and nothing else: OK without a change turned a
// page's lowess and linear fits into the first graph's fits and every title
// into the first graph's.
TEST_F(PlotCommands, GraphOptionsAllChangesOnlyWhatTheUserChanged) {
  ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TScatterplotDlg&>(form);
    Select(d.VarList, "Flow");
    d.XbtnClick();
    Select(d.VarList, "Value");
    d.YBtnClick();
    Select(d.VarList, "Site");
    d.GrpBtnClick();
    return static_cast<int>(mrOk);
  });
  Main->Scatterplot1->trigger();
  Main->ActivateSheet(Main->ScatterSheet);
  const auto restyle = [this](std::function<void(TGamOptionsDlg&)> change) {
    ui.AnswerModal([change](TModalForm& form) {
      change(static_cast<TGamOptionsDlg&>(form));
      return static_cast<int>(mrOk);
    });
    Main->AxesBtnClick();
  };
  const auto choose = [](QComboBox* box, int index, void (TGamOptionsDlg::*changed)()) {
    box->setCurrentIndex(index < 0 ? box->count() - 1 : index);  // -1: "All"
    (GamOptionsDlg->*changed)();
  };
  // Lowess on the first graph, a linear fit on the second.
  restyle([&](TGamOptionsDlg& d) {
    d.OneDChk->setChecked(true);
    choose(d.GSelectBox3, 1, &TGamOptionsDlg::GSelectBox3Change);
    d.LinChk->setChecked(true);
  });
  const auto graphs = Graphs();
  ASSERT_EQ(graphs.size(), 4u);
  const auto fits = [&graphs] {
    std::string text;
    for (TGraph* g : graphs) {
      const TAxes& a = *g->Axes;
      text += std::string(a.ShowLowess ? "W" : "") + (a.ShowLinear ? "L" : "") + (a.ShowGam ? "G" : "") + "|";
    }
    return text;
  };
  const auto titles = [&graphs] {
    std::string text;
    for (TGraph* g : graphs) text += g->Axes->Title + "/" + g->Axes->YTitle + "|";
    return text;
  };
  EXPECT_EQ(fits(), "W|L|||");
  const std::string titled = titles();

  // "All" on every page, OK without a change.
  restyle([&](TGamOptionsDlg& d) {
    choose(d.Gselectbox1, -1, &TGamOptionsDlg::GselectBox1Change);
    choose(d.GselectBox2, -1, &TGamOptionsDlg::GselectBox2Change);
    choose(d.GSelectBox3, -1, &TGamOptionsDlg::GSelectBox3Change);
  });
  EXPECT_EQ(fits(), "W|L|||");
  EXPECT_EQ(titles(), titled);

  // A GAM for all; a title for the third graph, typed before "All", stays
  // its own; a Y title typed under "All" goes to every graph.
  restyle([&](TGamOptionsDlg& d) {
    choose(d.GSelectBox3, -1, &TGamOptionsDlg::GSelectBox3Change);
    d.GamChk->setChecked(true);
    choose(d.Gselectbox1, 2, &TGamOptionsDlg::GselectBox1Change);
    d.TitleEdit->setText("Third");
    choose(d.Gselectbox1, -1, &TGamOptionsDlg::GselectBox1Change);
    d.YTitleEdit->setText("Concentration");
  });
  EXPECT_EQ(fits(), "WG|LG|G|G|");
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(graphs[g]->Axes->YTitle, "Concentration");
    if (g != 2) {
      EXPECT_NE(graphs[g]->Axes->Title, "Third");
    }
  }
  EXPECT_EQ(graphs[2]->Axes->Title, "Third");
}

// Graph options OK without a change leave the decimals automatic (they
// were fixed at what the labels showed, so a zoom labelled its ticks with
// other values); decimals the user types are fixed on their axis alone.
TEST_F(PlotCommands, GraphOptionsFixOnlyTheDecimalsTheUserSets) {
  PlotXY("Flow", "Value");
  Main->ActivateSheet(Main->ScatterSheet);
  const auto restyle = [this](std::function<void(TGamOptionsDlg&)> change) {
    ui.AnswerModal([change](TModalForm& form) {
      change(static_cast<TGamOptionsDlg&>(form));
      return static_cast<int>(mrOk);
    });
    Main->AxesBtnClick();
  };
  TAxes& a = *Graphs().at(0)->Axes;
  const int x = a.XDecimals, y = a.YDecimals;
  restyle([](TGamOptionsDlg&) {});
  EXPECT_TRUE(a.autoDecimals);
  EXPECT_FALSE(a.XFixedDecimals || a.YFixedDecimals || a.ZFixedDecimals);
  EXPECT_EQ(a.XDecimals, x);
  EXPECT_EQ(a.YDecimals, y);
  restyle([](TGamOptionsDlg& d) { d.XDecEdit->setText(QString::number(d.XDecEdit->Value() + 1)); });
  EXPECT_TRUE(a.XFixedDecimals);
  EXPECT_FALSE(a.YFixedDecimals);
  EXPECT_EQ(a.XDecimals - a.XTrimDecimals, static_cast<int>(GamOptionsDlg->XDecEdit->Value()));
  EXPECT_EQ(a.YDecimals, y);
}

// OK in Graph options copies the fit report of each graph it restyles into
// the results again, in place of that graph's earlier copy: the reports of
// other graphs (a plot drawn before, now freed) and every other line stay.
TEST_F(PlotCommands, GraphOptionsReplaceOnlyTheRestyledGraphsReports) {
  const auto restyle = [this](std::function<void(TGamOptionsDlg&)> change) {
    ui.AnswerModal([change](TModalForm& form) {
      change(static_cast<TGamOptionsDlg&>(form));
      return static_cast<int>(mrOk);
    });
    Main->AxesBtnClick();
  };
  const std::function<void()> flowGam = [&] {
    PlotXY("Flow", "Value");
    restyle([](TGamOptionsDlg& d) {
      d.TitleEdit->setText("A");
      d.GamChk->setChecked(true);
    });
  };
  const std::function<void()> flowLinear = [&] {
    PlotXY("Value", "Flow");
    restyle([](TGamOptionsDlg& d) {
      d.TitleEdit->setText("B");
      d.LinChk->setChecked(true);
    });
  };
  const std::function<void()> boxTitle = [&] {
    PlotBox("Value");
    restyle([](TGamOptionsDlg& d) { d.TitleEdit->setText("Box"); });
  };
  const std::function<void()> again = [&] { restyle([](TGamOptionsDlg&) {}); };
  const std::function<void()> gamOff = [&] { restyle([](TGamOptionsDlg& d) { d.GamChk->setChecked(false); }); };
  const std::function<void()> otherResult = [] { Main->ResultLog->Add(TReportLine("Other result"), rlText); };
  // The log without its numbers: each line up to its " = ", a copied title
  // marked "T".
  const auto summary = [] {
    std::vector<std::string> lines;
    for (int i = 0; i < Main->ResultLog->Count(); ++i) {
      const std::string& line = (*Main->ResultLog)[i];
      lines.push_back((Main->ResultLog->Kind(i) == rlCurveTitle ? "T " : "") + line.substr(0, line.find(" = ")));
    }
    return lines;
  };
  const std::string gam = "Variation about mean explained by Gam";
  const struct {
    const char* name;
    std::vector<std::function<void()>> steps;
    std::vector<std::string> log;
  } cases[] = {
      {"a fit, then a box plot restyled", {flowGam, otherResult, boxTitle}, {"T A", gam, "Other result"}},
      {"one graph twice", {flowGam, otherResult, again}, {"Other result", "T A", gam}},
      {"one graph's fit taken off", {flowGam, otherResult, gamOff}, {"Other result"}},
      {"two graphs with fits",
       {flowGam, flowLinear},
       {"T A", gam, "T B", "Linear Regression Flow", "Variation about mean explained by linear regression"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Main->ResultLog->Clear();
    for (const auto& step : c.steps) step();
    EXPECT_EQ(summary(), c.log);
  }
  EXPECT_TRUE(ui.Unscripted.empty());
}

// Ctrl+Y straight after an analysis did nothing: Clear was greyed on the
// page it showed until the user changed pages. The page shown has the keys,
// wherever they were (the grid, the page tabs), Clear is enabled on it, and
// its question says what Yes clears: the graphs, while the results stay.
TEST_F(PlotCommands, CtrlYRightAfterAPlotAsksToClearItsGraphs) {
  Main->show();
  Main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
  Main->ResultLog->Add(TReportLine("Earlier result"), rlText);
  for (QWidget* keys : {static_cast<QWidget*>(Main->DataGrid), static_cast<QWidget*>(Main->MainPage->tabBar())}) {
    SCOPED_TRACE(keys->metaObject()->className());
    Main->ActivateSheet(Main->DataSheet);
    keys->setFocus();
    QApplication::processEvents();
    PlotXY("Flow", "Value");
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus == Main->ScatterSheet || Main->ScatterSheet->isAncestorOf(focus))
        << (focus ? focus->metaObject()->className() : "no control");
    EXPECT_TRUE(Main->Clear1->isEnabled());
    const size_t asked = ui.Messages.size();
    for (const int answer : {static_cast<int>(mrNo), static_cast<int>(mrYes)}) {
      ui.AnswerMessage(answer);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::ControlModifier);
      QApplication::processEvents();
    }
    ASSERT_EQ(ui.Messages.size(), asked + 2);
    for (size_t i = asked; i < ui.Messages.size(); ++i)
      EXPECT_EQ(ui.Messages[i].Text, "Clear all graphs on this page?");
    EXPECT_TRUE(Graphs().empty());
    EXPECT_EQ(Main->ResultLog->Count(), 1);
    EXPECT_TRUE(Main->MainPage->isTabVisible(Main->MainPage->indexOf(Main->ResultSheet)));
  }
  EXPECT_TRUE(ui.Unscripted.empty());
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
