// Long computations run as jobs with a progress window: a model fit that
// outlasts the freeze time is busy, not frozen; a Cancel leaves the report
// and the models as they were; a run by group says which group it is at,
// stops between groups with a word in the report, and draws its graph page
// once; input aimed at the main window while a job runs is dropped.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "CellPropGrid.h"
#include "CommandFixture.h"
#include "CrashWatch.h"
#include "ExceptionLog.h"
#include "FreezeWatchdog.h"
#include "GamsDlg.h"
#include "Graph.h"
#include "GraphTiling.h"
#include "KruskalDlg.h"
#include "LADDlg.h"
#include "LSQDlg.h"
#include "Loess.h"
#include "LoessDlg.h"
#include "JobControl.h"
#include "MemoryBudget.h"
#include "ModelList.h"
#include "ProgressDlg.h"
#include "ProgressHook.h"
#include "ServeEvents.h"
#include "TrendDialogs.h"
#include "ui/ModuleOptions.h"
#include "ui_GamsDlg.h"
#include "ui_LoessDlg.h"

namespace {

// A window that records what the job shows and presses Cancel when asked.
struct TScript {
  std::vector<std::string> Descriptions;
  std::string Caption;
  bool Cancellable = false;
  int CancelAtPosition = -1;  // SetPosition(k) presses Cancel
  bool CancelAtPoll = false;  // the first checkpoint's poll presses Cancel
  int Polls = 0;
};

class TScriptedProgress : public TProgressWindow {
public:
  explicit TScriptedProgress(TScript& script) : S(script) {}
  void SetCaption(const std::string& caption) override { S.Caption = caption; }
  void SetDescription(const std::string& text) override { S.Descriptions.push_back(text); }
  void SetRange(int, int) override {}
  void SetPosition(int position) override {
    if (position == S.CancelAtPosition) RequestJobCancel();
  }
  void Show() override {}
  void SetCancellable(bool cancellable) override { S.Cancellable = cancellable; }
  void Poll() override {
    ++S.Polls;
    if (S.CancelAtPoll) RequestJobCancel();
  }

private:
  TScript& S;
};

class LongJobs : public TCommandTest {
protected:
  LongJobs() : TCommandTest("", 6) {}
  void TearDown() override {
    SetProgressFactory(nullptr);
    SetJobCheckpointHook(nullptr);
    SetAvailableMemoryOverride(std::nullopt);
    TCommandTest::TearDown();
  }
  void Script(TScript& script) {
    SetProgressFactory([&script] { return std::make_unique<TScriptedProgress>(script); });
  }
  // Monthly values of sites x years, with a trend, a season and a flow.
  void OpenSites(int sites, int years, const std::string& name = "sites.csv") {
    const std::string path = WorkPath(name);
    std::ofstream out(path);
    out << "Site,Date,Value,Flow\n";
    for (int s = 0; s < sites; ++s)
      for (int y = 0; y < years; ++y)
        for (int m = 1; m <= 12; ++m) {
          const int k = (s * 31 + y * 12 + m) % 17;
          out << "S" << s << ",15/" << (m < 10 ? "0" : "") << m << "/" << 2000 + y << "," << 5 + 0.1 * y * (s % 3) + std::sin(m / 2.0) + 0.05 * k
              << "," << 10 + (k * 7) % 13 << "\n";
        }
    out.close();
    OpenFile(path);
  }
  // Value on Flow and Date through the LOESS dialog.
  void AnswerLoess(bool direct, bool exact, bool gaussian, int span) {
    ui.AnswerModal([=](TModalForm& form) {
      Ui::TLoessDlg& f = *static_cast<TLoessDlg&>(form).Form();
      Select(f.VarList, {"Value"});
      f.IncludeYBtn->click();
      Select(f.VarList, {"Flow", "Date"});
      f.IncludeXbtn->click();
      (direct ? f.DirectBtn : f.InterpolateBtn)->setChecked(true);
      (exact ? f.ExactBtn : f.ApproximateBtn)->setChecked(true);
      (gaussian ? f.GaussianBtn : f.SymmetricBtn)->setChecked(true);
      f.AlphaEdit->setValue(span);
      return int(mrOk);
    });
  }
  void AnswerRegression() {
    ui.AnswerModal([](TModalForm& form) {
      auto& d = static_cast<TLSQDlg&>(form);
      Select(d.VarList, {"Value"});
      d.IncludeYBtnClick();
      Select(d.VarList, {"Flow"});
      d.IncludeXBtnClick();
      Select(d.VarList, {"Site"});
      d.IncGrpBtnClick();
      return int(mrOk);
    });
  }
  void AnswerGam() {
    ui.AnswerModal([](TModalForm& form) {
      Ui::TGamsDlg& f = *static_cast<TGamsDlg&>(form).Form();
      form.BeforeShow();
      f.GaussBtn->setChecked(true);
      f.IdentBtn->setChecked(true);
      auto pick = [&f](const char* name) {
        const QList<QListWidgetItem*> items = f.VarList->findItems(name, Qt::MatchExactly);
        f.VarList->setCurrentItem(items.at(0));
      };
      pick("Value");
      f.IncludeYBtn->click();
      pick("Flow");
      f.IncludeXbtn->click();
      f.OKBtn->click();
      return form.CloseQuery(mrOk) ? int(mrOk) : int(mrCancel);
    });
  }
  void AnswerTrend(const std::string& group) {
    ui.AnswerModal([group](TModalForm& form) {
      auto& d = static_cast<TTrendOptionsDlg&>(form);
      const auto& c = d.Controls();
      Select(c.VarList, {"Value"});
      d.YBtnClick();
      if (!group.empty()) {
        Select(c.VarList, {group});
        d.GrpBtnClick();
      }
      return int(mrOk);
    });
  }
};

// The fit outlasts the freeze time (1 s here, 60 in use) many times over;
// its progress job keeps the watchdog quiet.
TEST_F(LongJobs, ALongFitIsBusyNotFrozen) {
  OpenSites(6, 25);  // 1800 rows: exact statistics take seconds
  auto& options = crashreport::CurrentDeroroLogOptions();
  options.SetFreezeDetection(false);
  InstallFreezeHeartbeat();
  options.SetFreezeDetection(true);
  ASSERT_TRUE(crashreport::FreezeWatchdogRunning());
  options.SetFreezeSeconds(1);
  InstallProgressWindows();
  ServeEvents(300);
  const int reports = crashreport::FrozenReports();
  AnswerLoess(true, true, false, 75);
  const auto start = std::chrono::steady_clock::now();
  Main->Loess1->trigger();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ServeEvents(1500);
  RemoveFreezeHeartbeat();
  options.SetFreezeDetection(false);
  SetProgressFactory(nullptr);
  EXPECT_EQ(crashreport::FrozenReports(), reports) << "the fit took " << seconds << " s";
  ASSERT_EQ(Main->ModelList->Count(), 1);
  ASSERT_FALSE(ui.Messages.empty());
  EXPECT_EQ(ui.Messages.back().Text.rfind("Number of observations: 1800\r", 0), 0u) << ui.Messages.back().Text;
}

// Cancel ends the fit at its next checkpoint: no summary, and the model
// list, the report and the pages stay as they were.
TEST_F(LongJobs, ACancelledModelFitLeavesEverythingAsItWas) {
  OpenSites(3, 4);
  AnswerRegression();
  Main->Linearregression1->trigger();
  auto models = [] {
    std::vector<const TModel*> list;
    for (int i = 0; i < Main->ModelList->Count(); ++i) list.push_back(Main->ModelList->Items(i));
    return list;
  };
  const std::vector<const TModel*> before = models();
  ASSERT_EQ(before.size(), 3u);  // one per site
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  ui.Messages.clear();

  struct TCase {
    const char* Caption;
    std::function<void()> Run;
  };
  const TCase cases[] = {
      {"LOESS fit", [&] { AnswerLoess(true, false, false, 50); Main->Loess1->trigger(); }},
      {"Multiple regression", [&] { ui.AnswerModal(mrOk); Main->Linearregression1->trigger(); }},
      {"GAM", [&] { AnswerGam(); Main->GAMs1->trigger(); }},
      {"Quantile regression",
       [&] {
         ui.AnswerModal([](TModalForm& form) {
           auto& d = static_cast<TLADDlg&>(form);
           Select(d.VarList, {"Value"});
           d.IncludeYBtnClick();
           Select(d.VarList, {"Flow"});
           d.IncludeXBtnClick();
           return int(mrOk);
         });
         Main->Quantileregression1->trigger();
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    TScript script;
    script.CancelAtPoll = true;
    Script(script);
    const QWidget* page = Main->MainPage->currentWidget();
    c.Run();
    EXPECT_EQ(script.Caption, c.Caption);
    EXPECT_TRUE(script.Cancellable);
    EXPECT_GE(script.Polls, 1);
    EXPECT_TRUE(ui.Messages.empty()) << ui.Messages.front().Text;
    EXPECT_EQ(Log(), log);
    EXPECT_EQ(models(), before);
    EXPECT_EQ(Main->MainPage->currentWidget(), page);
    EXPECT_TRUE(Main->GAMSheet->findChildren<TGraph*>().isEmpty());
  }
  // Not stopped, the same fit completes: its summary, its model alone.
  SetProgressFactory(nullptr);
  AnswerLoess(true, false, false, 50);
  Main->Loess1->trigger();
  EXPECT_EQ(ui.Messages.size(), 1u);
  ASSERT_EQ(Main->ModelList->Count(), 1);
  EXPECT_EQ(Main->ModelList->Items(0)->Kind, TModel::LoessKind);
}

// A fit refused or stopped on data opened after other results writes
// nothing, not even the heading that names those data; the next results
// come under it.
TEST_F(LongJobs, ARefusedOrStoppedFitOnOtherDataLogsNothing) {
  OpenSites(3, 4);
  AnswerRegression();
  Main->Linearregression1->trigger();
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  OpenSites(3, 1, "other.csv");
  EXPECT_EQ(Log(), log);
  ui.Messages.clear();
  struct TCase {
    const char* Name;
    std::function<void()> Run;
  };
  const TCase cases[] = {
      {"refused exact LOESS",
       [&] {
         SetAvailableMemoryOverride(TLoess::OperatorBytes(36, 36) - 1);
         ui.AnswerMessage(mrOk);
         AnswerLoess(true, true, true, 75);
         Main->Loess1->trigger();
         SetAvailableMemoryOverride(std::nullopt);
       }},
      {"stopped LOESS",
       [&] {
         AnswerLoess(true, false, false, 50);
         Main->Loess1->trigger();
       }},
      {"stopped regression",
       [&] {
         AnswerRegression();
         Main->Linearregression1->trigger();
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScript script;
    script.CancelAtPoll = true;
    Script(script);
    c.Run();
    EXPECT_EQ(Log(), log);
  }
  SetProgressFactory(nullptr);
  AnswerRegression();
  Main->Linearregression1->trigger();
  const std::vector<std::string> after = Log();
  ASSERT_GT(after.size(), log.size());
  EXPECT_EQ(after[log.size()], "0 File: " + WorkPath("other.csv") + HeadingSuffix);
}

// A contour surface of a direct LOESS is computed as a stoppable job: a
// stopped one takes back only what it made. The first leaves no contour
// plot; a later one leaves the plot made before it (Cancel used to delete
// that one too), on its page, with the page the user was on.
TEST_F(LongJobs, ACancelledContourSurfaceLeavesThePageAsItWas) {
  OpenSites(2, 3);
  AnswerLoess(true, false, true, 75);
  Main->Loess1->trigger();
  ASSERT_TRUE(Main->N2Dplot1->isEnabled());
  ui.Messages.clear();
  auto contours = [] { return Main->ContourSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly).size(); };
  TScript script;
  script.CancelAtPoll = true;
  Script(script);
  ui.AnswerModal(mrOk);  // Flow and Date come preset as X and Y
  Main->N2Dplot1->trigger();
  EXPECT_EQ(script.Caption, "Contour plot");
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_EQ(contours(), 0);
  EXPECT_FALSE(Main->MainPage->isTabVisible(Main->MainPage->indexOf(Main->ContourSheet)));
  SetProgressFactory(nullptr);
  ui.AnswerModal(mrOk);
  Main->N2Dplot1->trigger();
  ASSERT_EQ(contours(), 1);
  TGraph* first = Main->ContourSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly).front();
  const size_t levels = first->Axes->ContourLevels.size();
  ASSERT_GT(levels, 0u);
  const int tab = Main->MainPage->indexOf(Main->ContourSheet);

  for (QWidget* page : {Main->DataSheet, Main->ContourSheet}) {
    SCOPED_TRACE(page->objectName().toStdString());
    Main->ActivateSheet(page);
    TScript again;
    again.CancelAtPoll = true;
    Script(again);
    ui.AnswerModal(mrOk);
    Main->N2Dplot1->trigger();
    SetProgressFactory(nullptr);
    EXPECT_TRUE(ui.Messages.empty());
    ASSERT_EQ(contours(), 1);
    EXPECT_EQ(Main->ContourSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly).front(), first);
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(first->Axes->ContourLevels.size(), levels);
    EXPECT_TRUE(Main->MainPage->isTabVisible(tab));
    EXPECT_EQ(Main->MainPage->tabText(tab).toStdString(), "Contour plot");
    EXPECT_EQ(Main->MainPage->currentWidget(), page);
  }
  // A run not stopped replaces it.
  ui.AnswerModal(mrOk);
  Main->N2Dplot1->trigger();
  EXPECT_EQ(contours(), 1);
  EXPECT_NE(Main->ContourSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly).front(), first);
}

// Exact statistics keep the n x n operator: refused, with what it needs and
// what to choose instead, when that passes the memory free. The limit is
// set just below what 36 observations need.
TEST_F(LongJobs, ExactStatisticsBeyondTheMemoryAreRefused) {
  OpenSites(3, 1);
  const uint64_t need = TLoess::OperatorBytes(36, 36);
  SetAvailableMemoryOverride(need - 1);
  AnswerLoess(true, true, true, 75);
  Main->Loess1->trigger();
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, "Exact statistics for 36 observations need " + MemorySizeText(need) +
                                     " of memory, more than the " + MemorySizeText(need - 1) +
                                     " this computer has free\rChoose Approximate statistics for data of this size");
  EXPECT_EQ(ui.Messages[0].Kind, TMsgDlgType::mtError);
  EXPECT_EQ(Main->ModelList->Count(), 0);
  // Approximate statistics need no operator.
  ui.Messages.clear();
  AnswerLoess(true, false, true, 75);
  Main->Loess1->trigger();
  EXPECT_EQ(Main->ModelList->Count(), 1);
}

// The process's virtual size, which its address-space limit counts.
uint64_t VirtualBytes() {
  std::ifstream in("/proc/self/statm");
  uint64_t pages = 0;
  in >> pages;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// A fit with exact statistics stopped once it holds its n x n operator
// gives that memory back: a stopped fit of 8,700 observations kept 606 MB
// in the program's heap, and under a limit of 1.5 GB the next exact fit was
// refused. 3,000 observations: an operator of 72 MB. The memory is looked
// at in every checkpoint of the fit, so the stop comes at the first one
// after the operator is held, however fast the machine (a poll, spaced out
// in time, could miss the operator of a fit that ended first). The
// operator is the fit's only block of its size, but the process's size may
// grow by a little less than the block (the allocator reuses free space
// it holds: 71.94 MB for the 72 MB once), so three quarters of it show it.
TEST_F(LongJobs, AStoppedExactFitGivesItsMemoryBack) {
  OpenSites(10, 25);
  const uint64_t operatorBytes = 3000ull * 3000ull * sizeof(double);
  const uint64_t heldBytes = operatorBytes / 4 * 3;
  for (const bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "direct" : "interpolate");
    const uint64_t before = VirtualBytes();
    uint64_t peak = 0;
    TScript script;
    Script(script);
    SetJobCheckpointHook([&] {
      peak = std::max(peak, VirtualBytes());
      if (peak > before + heldBytes) RequestJobCancel();
    });
    AnswerLoess(direct, true, true, 75);
    Main->Loess1->trigger();
    SetJobCheckpointHook(nullptr);
    EXPECT_EQ(Main->ModelList->Count(), 0);
    EXPECT_TRUE(ui.Messages.empty());
    ASSERT_GT(peak, before + heldBytes) << "stopped before it held its operator";
    // Some slack for what the program keeps of its own (caches, arenas).
    EXPECT_LT(VirtualBytes(), before + operatorBytes / 4);
  }
}

// A failed allocation inside a fit is reported; the program goes on.
TEST_F(LongJobs, AFitOutOfMemoryIsReportedAndKeepsNothing) {
  bool after = false;
  EXPECT_EQ(RunStoppableJob("LOESS fit", "Fitting...",
                            [&] {
                              std::vector<std::vector<double>> rows(8);
                              throw std::bad_alloc();
                              after = true;
                            }),
            TJobEnd::OutOfMemory);
  EXPECT_FALSE(after);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Not enough memory for the LOESS fit: it was stopped and "
                                                        "nothing of it was kept\rReduce the number of data or "
                                                        "choose a simpler fit"});
  EXPECT_FALSE(ProgressJobRunning());
}

// The run names its group; Cancel stops it between groups, and the report
// keeps the groups done with a word on the stop.
TEST_F(LongJobs, ARunByGroupNamesItsGroupAndStopsBetweenGroups) {
  OpenSites(5, 6);
  AnswerTrend("Site");
  Main->SeasonalKendallTest1->trigger();
  const std::vector<std::string> whole = Log();
  Main->ResultLog->Clear();

  TScript script;
  script.CancelAtPosition = 2;  // while the window shows group 3 of 5
  Script(script);
  ui.AnswerModal(mrOk);  // the dialog keeps its choices
  Main->SeasonalKendallTest1->trigger();
  EXPECT_EQ(script.Caption, "Seasonal Kendall trend test");
  EXPECT_TRUE(script.Cancellable);
  EXPECT_EQ(script.Descriptions, (std::vector<std::string>{"Seasonal Kendall: group 1 of 5", "Seasonal Kendall: group 2 of 5",
                                                           "Seasonal Kendall: group 3 of 5"}));
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), std::to_string(rlText) + " Stopped by the user after 2 of 5 groups");
  // The groups done are reported as in the whole run.
  const std::vector<std::string> done(log.begin(), log.end() - 1);
  ASSERT_LT(done.size(), whole.size());
  EXPECT_EQ(done, std::vector<std::string>(whole.begin(), whole.begin() + static_cast<long>(done.size())));
  // Their plots take the page, not two tiles of five.
  ASSERT_EQ(Graphs().size(), 2u);
  const QRect page = Main->ScatterSheet->contentsRect();
  const TTiling two = TileGraphs(2, page.width(), page.height());
  for (int k = 0; k < 2; ++k)
    EXPECT_EQ(Graphs()[k]->geometry(), QRect(two.Graphs[k].Left, two.Graphs[k].Top, two.Graphs[k].Width(),
                                             two.Graphs[k].Height()));
  EXPECT_FALSE(ProgressJobRunning());
}

// One large group is one long computation: the Mann-Kendall engine serves
// its window from inside the group (the window showed dead pixels until the
// group ended) and a Cancel there stops the run, the group's heading then
// followed by how far it came (Cancel did nothing before).
TEST_F(LongJobs, AMannKendallOfOneGroupServesItsWindowAndStopsInside) {
  OpenSites(1, 40);
  TScript script;
  Script(script);
  AnswerTrend("");
  Main->MannKendalltrendtest1->trigger();
  EXPECT_GE(script.Polls, 1);
  const std::vector<std::string> whole = Log();
  ASSERT_GT(whole.size(), 8u);
  Main->ResultLog->Clear();

  script = TScript();
  script.CancelAtPoll = true;
  ui.AnswerModal(mrOk);
  Main->MannKendalltrendtest1->trigger();
  EXPECT_EQ(script.Caption, "Mann-Kendall trend test");
  EXPECT_TRUE(script.Cancellable);
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.back(), std::to_string(rlText) + " Stopped by the user after 0 of 1 group");
  // The heading as in the whole run, and no result of the group.
  const std::vector<std::string> heading(log.begin(), log.end() - 1);
  EXPECT_EQ(heading, std::vector<std::string>(whole.begin(), whole.begin() + static_cast<long>(heading.size())));
  EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                           [](const std::string& l) { return l.find("Unadjusted") != std::string::npos; }));
  EXPECT_TRUE(Graphs().empty());
  EXPECT_FALSE(ProgressJobRunning());
}

// The Kruskal-Wallis test runs as a job with a Cancel button from the
// gathering of its samples on (it had no window: a large file froze the
// program): a stop before the report leaves the report as it was, a stop
// between by-groups ends the report with how far it came.
TEST_F(LongJobs, AKruskalWallisRunIsAJobThatStops) {
  OpenSites(5, 6);
  const auto answer = [this] {
    ui.AnswerModal([](TModalForm& form) {
      auto& d = static_cast<TKruskalDlg&>(form);
      if (d.XList->count() == 0) {
        Select(d.VarList, {"Value"});
        d.IncludeXBtnClick();
        Select(d.VarList, {"Flow"});
        d.YbtnClick();
        Select(d.VarList, {"Site"});
        d.GrpBtnClick();
      }
      return int(mrOk);
    });
  };
  answer();
  Main->KruskalWallis->trigger();
  const std::vector<std::string> whole = Log();
  ASSERT_GT(whole.size(), 10u);
  Main->ResultLog->Clear();

  TScript script;
  script.CancelAtPoll = true;
  Script(script);
  answer();
  Main->KruskalWallis->trigger();
  EXPECT_EQ(script.Caption, "Kruskal-Wallis test");
  EXPECT_TRUE(script.Cancellable);
  EXPECT_EQ(script.Descriptions, std::vector<std::string>{"Kruskal-Wallis: gathering the samples"});
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(ui.MessageTexts().empty());

  script = TScript();
  script.CancelAtPosition = 5 + 2;  // the report's third group of five
  answer();
  Main->KruskalWallis->trigger();
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(script.Descriptions.back(), "Kruskal-Wallis: group 3 of 5: S2");
  EXPECT_EQ(log.back(), std::to_string(rlText) + " Stopped by the user after 2 of 5 groups");
  const std::vector<std::string> done(log.begin(), log.end() - 1);
  ASSERT_LT(done.size(), whole.size());
  EXPECT_EQ(done, std::vector<std::string>(whole.begin(), whole.begin() + static_cast<long>(done.size())));
  EXPECT_FALSE(ProgressJobRunning());
}

// With the trend plots in front, the run does not paint its page after each
// group: the page is painted once the run ends.
TEST_F(LongJobs, AGraphPageIsDrawnOnceWhenTheRunEnds) {
  OpenSites(12, 3);
  Main->show();
  AnswerTrend("Site");
  Main->MannKendalltrendtest1->trigger();
  Main->ActivateSheet(Main->ScatterSheet);
  ServeEvents(100);
  ASSERT_EQ(Graphs().size(), 12u);

  struct TPaintCounter : QObject {
    int DuringJob = 0, After = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint && qobject_cast<TGraph*>(o)) ++(ProgressJobRunning() ? DuringJob : After);
      return false;
    }
  } counter;
  qApp->installEventFilter(&counter);
  InstallProgressWindows();
  AnswerTrend("Site");
  Main->SeasonalKendallTest1->trigger();
  Main->ActivateSheet(Main->ScatterSheet);
  ServeEvents(200);
  qApp->removeEventFilter(&counter);
  SetProgressFactory(nullptr);
  Main->hide();
  EXPECT_EQ(counter.DuringJob, 0);
  EXPECT_GE(counter.After, 12);
}

// Keys and clicks aimed at the main window while a job runs are dropped,
// not served when it ends; Escape in the window stops a stoppable job only.
TEST_F(LongJobs, InputDuringAJobGoesToItsWindowOnly) {
  OpenSites(1, 1);
  Main->show();
  InstallProgressWindows();
  struct TKeyCounter : QObject {
    int Keys = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      Keys += e->type() == QEvent::KeyPress;
      return false;
    }
  } counter;
  QWidget* grid = Main->focusWidget() ? Main->focusWidget() : Main;
  grid->installEventFilter(&counter);
  for (TJobStop stop : {TJobStop::Never, TJobStop::BetweenSteps}) {
    SCOPED_TRACE(int(stop));
    TProgressJob job("Job", stop);
    auto* window = dynamic_cast<TProgress*>(Progress);
    ASSERT_NE(window, nullptr);
    QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    Progress->SetPosition(1);
    EXPECT_EQ(job.Cancelled(), stop != TJobStop::Never);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->findChild<QPushButton*>("CancelBtn")->isVisible(), stop != TJobStop::Never);
  }
  ServeEvents(100);
  EXPECT_EQ(counter.Keys, 0);
  // Without a job the same key arrives.
  QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
  ServeEvents(50);
  EXPECT_EQ(counter.Keys, 1);
  grid->removeEventFilter(&counter);
  SetProgressFactory(nullptr);
  Main->hide();
}

// The main window's close box during a job used to end the program at once,
// unsaved data and results gone. It stops a stoppable job (a fit keeps
// nothing, as after Cancel) or waits for one that cannot stop, and once the
// command has ended the window closes through its usual question.
TEST_F(LongJobs, TheCloseBoxDuringAJobStopsItThenAsksToSave) {
  OpenSites(2, 3);
  Main->DataGrid->FocusCell(1, 1);
  Main->DataGrid->SetEditText(1, 1, "S9");
  ASSERT_TRUE(Main->DataIsModified());
  Main->show();
  InstallProgressWindows();
  const std::vector<std::string> log = Log();
  const auto closeBox = [] {
    // What the window system hands the main window's frame.
    QCoreApplication::postEvent(Main->windowHandle(), new QCloseEvent());
  };
  // A fit: the request arrives at its first checkpoint and stops it.
  closeBox();
  AnswerLoess(true, false, false, 50);
  Main->Loess1->trigger();
  EXPECT_TRUE(Main->isVisible());
  EXPECT_TRUE(ui.Messages.empty()) << ui.Messages.front().Text;
  EXPECT_EQ(Main->ModelList->Count(), 0);
  EXPECT_EQ(Log(), log);
  ui.AnswerMessage(mrCancel);
  ServeEvents(300);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Save modified data?"});
  EXPECT_TRUE(Main->isVisible());  // Cancel keeps the window and the data
  EXPECT_EQ(Main->DataGrid->Cells(1, 1), "S9");

  // A job that cannot stop runs to its end first; requests made twice close once.
  ui.Messages.clear();
  {
    TProgressJob job("Reading data file");
    closeBox();
    closeBox();
    for (int i = 0; i < 3; ++i) Progress->SetPosition(i);
    ServeEvents(200);
    EXPECT_TRUE(Main->isVisible());
    EXPECT_FALSE(job.Cancelled());
    EXPECT_TRUE(ui.Messages.empty()) << ui.Messages.front().Text;
  }
  ui.AnswerMessage(mrNo);
  ServeEvents(300);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Save modified data?"});
  EXPECT_FALSE(Main->isVisible());  // No: the window closes
  SetProgressFactory(nullptr);
}

// The window belongs to the main window, so window managers keep it above
// that window; it takes the keys when shown and takes them back when the
// main window is activated or clicked during the job.
TEST_F(LongJobs, TheProgressWindowStaysAboveTheMainWindowWithTheKeys) {
  OpenSites(1, 1);
  Main->show();
  InstallProgressWindows();
  Main->activateWindow();
  {
    TProgressJob job("LOESS fit", TJobStop::Anywhere);
    auto* window = dynamic_cast<TProgress*>(Progress);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), Main);
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), Main->windowHandle());
    const auto serve = [&] {
      for (int i = 0; i < 5; ++i) Progress->SetPosition(1);
    };
    serve();
    EXPECT_EQ(QApplication::activeWindow(), window);
    Main->activateWindow();  // what a window manager does on a click there
    serve();
    EXPECT_EQ(QApplication::activeWindow(), window);
    const QPoint inside(10, 10);
    QCoreApplication::postEvent(Main, new QMouseEvent(QEvent::MouseButtonPress, inside, Main->mapToGlobal(inside),
                                                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(Main, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    serve();
    EXPECT_EQ(QApplication::activeWindow(), window);
    EXPECT_FALSE(job.Cancelled());  // the key aimed at the main window is dropped
  }
  SetProgressFactory(nullptr);
  Main->hide();
}

// A fit's window is drawn whole, its description and its Cancel button,
// before the work starts: a fit of a million rows reaches its first
// checkpoint only seconds later, and the window stayed blank until then.
TEST_F(LongJobs, AFitsWindowIsDrawnWholeBeforeItsWorkStarts) {
  Main->show();
  struct TPaints : QObject {
    QString Description;
    bool Cancel = false;
    bool eventFilter(QObject* target, QEvent* e) override {
      if (e->type() != QEvent::Paint) return false;
      if (auto* label = qobject_cast<QLabel*>(target)) Description = label->text();
      if (qobject_cast<QPushButton*>(target)) Cancel = true;
      return false;
    }
  } paints;
  SetProgressFactory([&paints] {
    auto window = std::make_unique<TProgress>(Main);
    window->findChild<QLabel*>("DescriptionLbl")->installEventFilter(&paints);
    window->findChild<QPushButton*>("CancelBtn")->installEventFilter(&paints);
    return window;
  });
  bool worked = false;
  EXPECT_EQ(RunStoppableJob("LOESS fit", "Fitting 1000000 observations...",
                            [&] {
                              EXPECT_EQ(paints.Description.toStdString(), "Fitting 1000000 observations...");
                              EXPECT_TRUE(paints.Cancel);
                              worked = true;
                            }),
            TJobEnd::Completed);
  EXPECT_TRUE(worked);
  SetProgressFactory(nullptr);
  Main->hide();
}

// Each job's title and description show whole, Cancel or not.
TEST_F(LongJobs, TheProgressWindowShowsItsTitleAndDescriptionWhole) {
  const struct {
    const char* Caption;
    const char* Description;
    TJobStop Stop;
  } cases[] = {
      {"Seasonal Kendall trend test", "Seasonal Kendall: group 57 of 200", TJobStop::BetweenSteps},
      {"Seasonally adjusted equivalence test", "Seasonally adjusted equivalence test: group 157 of 200",
       TJobStop::BetweenSteps},
      {"Reviewing data", "Setting up data spreadsheet...", TJobStop::Never},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    TProgress window;
    window.SetCaption(c.Caption);
    window.SetCancellable(c.Stop != TJobStop::Never);
    window.Show();
    window.SetDescription(c.Description);
    QFont bold = window.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Room beside the title for an icon and three frame buttons.
    EXPECT_GE(window.width(), metrics.horizontalAdvance(c.Caption) + 4 * metrics.height());
    const QLabel* label = window.findChild<QLabel*>("DescriptionLbl");
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(c.Description));
    window.hide();
  }
}

}  // namespace
