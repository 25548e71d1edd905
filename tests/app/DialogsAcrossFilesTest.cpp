// Every analysis dialog filled and its command run on one file, then again
// on another file whose columns stand in other places. The dialogs live from start-up to exit and keep their lists
// past a load, which frees the column list: no entry may point into it, and
// every entry a dialog shows must name a column of the data now loaded
// (same name, same place). Built with AddressSanitizer too (scripts/test),
// so a read of a freed column fails the run.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CommandFixture.h"
#include "EquivalenceDlg.h"
#include "EventDlg.h"
#include "FDRDlg.h"
#include "FilterDlg.h"
#include "GamsDlg.h"
#include "KruskalDlg.h"
#include "LADDlg.h"
#include "LSQDlg.h"
#include "LoessDlg.h"
#include "PearsonDlg.h"
#include "PlotCommands.h"
#include "PlotDialogs.h"
#include "SeasonalDialogs.h"
#include "StatisticsDlg.h"
#include "StringList.h"
#include "TrendDialogs.h"
#include "VariableLists.h"
#include "ui_GamsDlg.h"
#include "ui_LoessDlg.h"

namespace {

class DialogsAcrossFiles : public TCommandTest {
protected:
  DialogsAcrossFiles() : TCommandTest("trend/commands/") {}

  // Selects the one entry with this text.
  static void Pick(QListWidget* list, const std::string& text) { Select(list, {text}); }
  static void Choose(QComboBox* box, const std::string& text) {
    box->setCurrentIndex(box->findText(QString::fromStdString(text)));
  }

  // Whether the column list now names this column at this place.
  static bool NamesAColumn(const std::string& name, int column) {
    const TStringList& columns = *Main->ColumnList;
    for (int i = 0; i < columns.Count(); ++i) {
      const auto* object = dynamic_cast<const TInteger*>(columns.Objects(i));
      if (object && object->Value == column && columns[i] == name) return true;
    }
    return false;
  }
  // Every entry of every variable list (and of the column boxes of the
  // filter and event dialogs) names a column of the data loaded.
  static void ExpectEntriesNameColumns(QWidget& form, const std::string& when) {
    for (const QListWidget* list : form.findChildren<QListWidget*>())
      for (int i = 0; i < list->count(); ++i) {
        const QVariant column = list->item(i)->data(Qt::UserRole);
        if (!column.isValid()) continue;
        EXPECT_TRUE(NamesAColumn(list->item(i)->text().toStdString(), column.toInt()))
            << when << ": " << list->objectName().toStdString() << " holds "
            << list->item(i)->text().toStdString() << " in column " << column.toInt();
      }
    for (const QComboBox* box : form.findChildren<QComboBox*>()) {
      if (box->objectName() != "Variable1" && box->objectName() != "Variable2" && box->objectName() != "GrpList")
        continue;
      for (int i = 0; i < box->count(); ++i) {
        const QVariant column = box->itemData(i);
        if (!column.isValid()) continue;
        EXPECT_TRUE(NamesAColumn(box->itemText(i).toStdString(), column.toInt()))
            << when << ": " << box->objectName().toStdString() << " holds " << box->itemText(i).toStdString();
      }
    }
  }

  struct TCommand {
    const char* Name;
    QAction* Action;
    // Chooses the variables as a user would (idempotent: a dialog that
    // kept its choices is left as it is).
    std::function<void(TModalForm&)> Fill;
  };
  std::vector<TCommand> Commands() const;

  // Runs a command on the data loaded: the dialog's lists are checked as
  // shown and once filled; it must close with OK.
  void Run(const TCommand& c, const std::string& file) {
    const std::string when = file + ", " + c.Name;
    // Each command's report alone: the Results page is laid out anew after
    // every command, and a long log would only make the test slow.
    Main->ResultLog->Clear();
    FreeScatterGraphs(*Main);
    ui.Log.clear();
    ui.Messages.clear();
    ui.AnswerModal([&](TModalForm& form) {
      auto& widget = dynamic_cast<QWidget&>(form);
      ExpectEntriesNameColumns(widget, when + " (shown)");
      c.Fill(form);
      ExpectEntriesNameColumns(widget, when + " (filled)");
      return int(mrOk);
    });
    c.Action->trigger();
    EXPECT_EQ(std::count_if(ui.Log.begin(), ui.Log.end(),
                            [](const std::string& l) { return l.rfind("ShowModal", 0) == 0; }),
              1)
        << when;
    for (const std::string& line : ui.Log) EXPECT_EQ(line.find("CloseQuery refused"), std::string::npos) << when;
    // It ran, refusing nothing: a report, a graph or at least a word to the
    // user, and no error.
    EXPECT_TRUE(Main->ResultLog->Count() > 0 || !Graphs().empty() || !ui.Messages.empty()) << when;
    for (const auto& m : ui.Messages) EXPECT_NE(m.Kind, TMsgDlgType::mtError) << when << ": " << m.Text;
  }
};

std::vector<DialogsAcrossFiles::TCommand> DialogsAcrossFiles::Commands() const {
  // The trend dialogs: NO3 by Site (the only date is chosen at once).
  const auto trend = [](TModalForm& form) {
    auto& d = dynamic_cast<TTrendOptionsDlg&>(form);
    Pick(d.Controls().VarList, "NO3");
    d.YBtnClick();
    Pick(d.Controls().VarList, "Site");
    d.GrpBtnClick();
  };
  const auto samples = [](bool paired) {
    return [paired](TModalForm& form) {
      auto& d = dynamic_cast<TSampleListsDlg&>(form);
      Pick(d.Controls().VarList, "NO3");
      d.IncludeXBtnClick();
      Pick(d.Controls().VarList, paired ? "Flow" : "Site");
      if (paired) d.IncludeXBtnClick();
      else d.YbtnClick();
    };
  };
  const auto statistics = [](TModalForm& form) {
    auto& d = dynamic_cast<TStatisticsDlg&>(form);
    Pick(d.VarList, "NO3");
    d.YbtnClick();
    Pick(d.VarList, "Site");
    d.GrpBtnClick();
  };
  const auto regression = [](TModalForm& form) {
    auto& d = dynamic_cast<TVariableListDlg&>(form);
    auto* lists = dynamic_cast<QWidget&>(form).findChild<QListWidget*>("VarList");
    if (auto* lsq = dynamic_cast<TLSQDlg*>(&d)) {
      lsq->StepwiseChk->setChecked(false);
      Pick(lists, "NO3");
      lsq->IncludeYBtnClick();
    } else if (auto* lad = dynamic_cast<TLADDlg*>(&d)) {
      Pick(lists, "NO3");
      lad->IncludeYBtnClick();
    }
    Pick(lists, "Flow");
    d.IncludeXBtnClick();
    Pick(lists, "Site");
    d.IncGrpBtnClick();
  };
  const auto seasonTrend = [](bool grouped) {
    return [grouped](TModalForm& form) {
      auto& d = dynamic_cast<TSeasonTrendDlg&>(form);
      Pick(d.VarList, "NO3");
      d.YBtnClick();
      if (grouped) {
        Pick(d.VarList, "Site");
        d.GrpBtnClick();
      }
      d.edtUpper->setText("1");
      d.edtLower->setText("-1");
    };
  };
  return {
      {"Mann-Kendall", Main->MannKendalltrendtest1, trend},
      {"seasonal Kendall", Main->SeasonalKendallTest1, trend},
      {"autocorrelation", Main->Autocorrealation1, trend},
      {"Kruskal-Wallis", Main->KruskalWallis, samples(false)},
      {"independent equivalence", Main->Independentsamples1, samples(false)},
      {"paired equivalence", Main->Pairedsamples1, samples(true)},
      {"events",
       Main->Eventanalysis1,
       [](TModalForm& form) {
         auto& d = dynamic_cast<TEventDlg&>(form);
         Choose(d.Variable1, "Flow");
         d.Variable1Change();
         Choose(d.Condition1, " >");
         d.Text1->setText("5");
         Choose(d.GrpList, "Site");
       }},
      {"false discovery rate",
       Main->Falsediscoveryrate1,
       [](TModalForm& form) {
         auto& d = dynamic_cast<tFDRDlg&>(form);
         d.SetTypeIndex(0);
         d.GrpTypeClick();
         Pick(d.VarList, "NO3");
         d.IncludeYBtnClick();
       }},
      {"seasonal statistics", Main->Seasonalannual1, statistics},
      {"overall statistics", Main->OverallStatistics1, statistics},
      {"box plot",
       Main->Boxplot1,
       [](TModalForm& form) {
         auto& d = dynamic_cast<TBoxPlotDlg&>(form);
         Pick(d.VarList, "NO3");
         d.YbtnClick();
         Pick(d.VarList, "Site");
         d.GrpBtnClick();
       }},
      {"CuSum plot",
       Main->CuSum1,
       [](TModalForm& form) {
         auto& d = dynamic_cast<TCuSumPlotDlg&>(form);
         Pick(d.VarList, "NO3");
         d.YBtnClick();
         Pick(d.VarList, "Site");
         d.GrpBtnClick();
       }},
      {"seasonal box plot",
       Main->Seasonalplot1,
       [](TModalForm& form) {
         auto& d = dynamic_cast<TSeasonPlotDlg&>(form);
         Pick(d.VarList, "NO3");
         d.YBtnClick();
       }},
      {"seasonally adjusted trend", Main->Seasonalitytest1, seasonTrend(true)},
      {"seasonal variation plot", Main->Seasonalplot2, seasonTrend(false)},
      {"seasonally adjusted equivalence",
       Main->Seasonallyadjustedindependent1,
       [](TModalForm& form) {
         auto& d = dynamic_cast<TSeasonallyAdjustedEquivalenceDlg&>(form);
         Pick(d.VarList, "NO3");
         d.IncludeXBtnClick();
         Pick(d.VarList, "Site");
         d.YBtnClick();
         d.edtUpper->setText("1");
         d.edtLower->setText("-1");
       }},
      {"X-Y plot",
       Main->Scatterplot1,
       [](TModalForm& form) {
         auto& d = dynamic_cast<TScatterplotDlg&>(form);
         Pick(d.VarList, "Flow");
         d.XbtnClick();
         Pick(d.VarList, "NO3");
         d.YBtnClick();
         Pick(d.VarList, "Site");
         d.LabelBtnClick();
       }},
      {"linear regression", Main->Linearregression1, regression},
      {"correlation", Main->PearsoncCorrelation1, regression},
      {"least absolute deviation", Main->Leastabsolutedeviationregression1, regression},
      {"quantile regression", Main->Quantileregression1, regression},
      {"GAM",
       Main->GAMs1,
       [](TModalForm& form) {
         Ui::TGamsDlg& f = *dynamic_cast<TGamsDlg&>(form).Form();
         f.GaussBtn->click();
         Pick(f.VarList, "NO3");
         f.IncludeYBtn->click();
         Pick(f.VarList, "Flow");
         f.IncludeXbtn->click();
       }},
      {"LOESS",
       Main->Loess1,
       [](TModalForm& form) {
         // Kept where the file has the same columns in the same places.
         Ui::TLoessDlg& f = *dynamic_cast<TLoessDlg&>(form).Form();
         if (f.YList->count() == 0) {
           Pick(f.VarList, "NO3");
           f.IncludeYBtn->click();
         }
         if (f.Xlist->count() == 0) {
           Pick(f.VarList, "Flow");
           f.IncludeXbtn->click();
         }
       }},
      {"filter",
       Main->Filter1,
       [](TModalForm& form) {
         auto& d = dynamic_cast<TFilterDlg&>(form);
         if (d.RemoveFilterChk->isVisible()) d.RemoveFilterChk->setChecked(false);
         Choose(d.Variable1, "Flow");
         d.Variable1Change();
         Choose(d.Condition1, " >");
         d.Text1->setText("0");
       }},
  };
}

}  // namespace

TEST_F(DialogsAcrossFiles, EveryDialogShowsAndRunsTheColumnsOfTheFileLoaded) {
  // The second file: the same data with its columns in other places and
  // one more column, so no column keeps both its name and its place.
  const std::string moved = WorkPath("moved.csv");
  {
    std::ifstream in(TestDataPath(Folder + "monthly.csv"));
    std::ofstream out(moved);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> cells;
      std::stringstream split(line);
      for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
      cells.resize(4);
      const bool header = cells[0] == "Date";
      out << cells[3] << "," << cells[1] << "," << (header ? "Note" : "n") << "," << cells[2] << "," << cells[0]
          << "\n";
    }
  }
  const std::vector<TCommand> commands = Commands();
  const std::string first = TestDataPath(Folder + "monthly.csv");
  for (const std::string& file : {first, moved}) {
    ui.AnswerOpen(file);
    Main->OpenItem->trigger();
    ASSERT_EQ(Main->DataFileName, file);
    for (const TCommand& c : commands) Run(c, file);
  }
}

// A variable moved out of a list went back to the end of the list it came
// from (the columns, or the dates), not to its column's place. In every
// dialog, for every pair of buttons that moves an entry out of such a list
// and back (or one toggle that does both), the list is as it was.
TEST_F(DialogsAcrossFiles, AVariableMovedBackTakesItsColumnsPlaceInEveryDialog) {
  // Two date columns, so that the date lists are shown and can be chosen from.
  const std::string file = WorkPath("two_dates.csv");
  std::ofstream(file) << "Date,Site,NO3,Taken,Flow\n"
                         "18/01/2000,Upper,3.1,19/01/2000,3.6\n"
                         "3/02/2000,Upper,3.2,4/02/2000,5.5\n"
                         "4/03/2000,Lower,2.9,5/03/2000,4.1\n";
  ui.AnswerOpen(file);
  Main->OpenItem->trigger();
  ASSERT_EQ(Main->DataFileName, file);
  using TButton = TVariableLists::TButton;
  int pairs = 0;
  for (const TCommand& c : Commands()) {
    const auto check = [&](TModalForm& form) {
      auto* lists = dynamic_cast<TVariableLists*>(&form);
      if (!lists) return;  // the filter's boxes are no lists
      const std::vector<TButton>& buttons = lists->DeclaredButtons();
      for (const TButton& out : buttons) {
        // out moves an entry back into a list of the variables not chosen
        // (a toggle moves it both ways).
        const bool toggle = out.Rule == TVariableLists::TButtonRule::Toggle ||
                            out.Rule == TVariableLists::TButtonRule::ToggleKeepState;
        QListWidget* pool = toggle ? out.Source : out.Target;
        QListWidget* chosen = toggle ? out.Target : out.Source;
        if (!TVariableLists::KeepsColumnOrder(pool) || pool->count() < 2) continue;
        SCOPED_TRACE(std::string(c.Name) + ": " + out.Button->objectName().toStdString());
        // In through its own button where the dialog declares one (the
        // regressions' Y button keeps a rule of its own).
        const auto in = std::find_if(buttons.begin(), buttons.end(), [&](const TButton& b) {
          return b.Source == pool && b.Target == chosen;
        });
        // NO3 (numbers, as every list takes) among the columns; the first date among the dates.
        const std::vector<std::string> before = Texts(pool);
        const bool dates = std::find(before.begin(), before.end(), "NO3") == before.end();
        const std::string entry = dates ? before.front() : "NO3";
        ASSERT_NE(before.back(), entry);
        Pick(pool, entry);
        if (in != buttons.end() && in->Button->isEnabled()) in->Button->click();
        else {
          TVariableLists::MoveSelected(pool, chosen);
          lists->SetButtons();
        }
        ASSERT_EQ(Texts(chosen), std::vector<std::string>{entry});
        Pick(chosen, entry);
        out.Button->click();
        EXPECT_EQ(Texts(pool), before);
        EXPECT_EQ(chosen->count(), 0);
        ++pairs;
      }
      EXPECT_TRUE(ui.Messages.empty()) << c.Name << ": " << ui.Messages.front().Text;
    };
    ui.Messages.clear();
    ui.AnswerModal([&](TModalForm& form) {
      check(form);
      return int(mrCancel);
    });
    c.Action->trigger();
  }
  EXPECT_EQ(pairs, 70);  // every pair of every dialog above
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
