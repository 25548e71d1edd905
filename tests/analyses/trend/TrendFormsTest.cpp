// The season dialog built from its form file: its pages and components,
// the season definitions and labels it gives, and its handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <string>
#include <vector>

#include "SeasonDlg.h"
#include "StringList.h"
#include "TestModalUI.h"
#include "TrendDialogs.h"
#include "ui_SeasonDlg.h"

namespace {

std::vector<std::string> Warnings;

void RecordWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) Warnings.push_back(message.toStdString());
}

class SeasonDialog : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "TrendFormsTest";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
  }
  void SetUp() override {
    Warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(RecordWarnings);
    Dlg = new TSeasonDlg;
    qInstallMessageHandler(previous);
    Ui = Dlg->Form();
  }
  void TearDown() override { delete Dlg; }

  std::vector<int32_t> Seasons() const {
    TDynamicIntegerArray seasons;
    Dlg->GetSeasons(seasons);
    return seasons.ToVector();
  }
  std::vector<std::string> Names() const {
    TDynamicStringArray names;
    Dlg->GetSeasonNames(names);
    return names.ToVector();
  }
  // A month chosen by the user (programmatic changes run no handler).
  static void ChooseMonth(QComboBox* box, int month) {
    box->setCurrentIndex(month);
    emit box->activated(month);
  }

  TSeasonDlg* Dlg = nullptr;
  Ui::TSeasonDlg* Ui = nullptr;
};

TEST_F(SeasonDialog, AsCreated) {
  EXPECT_TRUE(Warnings.empty()) << Warnings.front();  // every binding of the form found its handler
  EXPECT_EQ(Dlg->windowTitle().toStdString(), "Season selection");
  EXPECT_EQ(Ui->PageControl1->count(), 6);
  EXPECT_EQ(Ui->PageControl1->tabText(0).toStdString(), "1 season");
  EXPECT_EQ(Ui->PageControl1->tabText(5).toStdString(), "12 seasons");
  EXPECT_TRUE(Ui->OKBtn->isDefault());
  EXPECT_TRUE(Ui->CancelBtn->isHidden());
  EXPECT_EQ(Dlg->GetSeasonsIndex(), 0);
  EXPECT_EQ(Seasons(), (std::vector<int32_t>{101, 201, 301, 401, 501, 601, 701, 801, 901, 1001, 1101, 1201}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"January", "February", "March", "April", "May", "June", "July",
                                               "August", "September", "October", "November", "December"}));
  EXPECT_EQ(Ui->CheckBox15->text().toStdString(), "Season 1 start month and day");
  EXPECT_EQ(Ui->cmbstartday1212->count(), 31);
  // The 6 season page holds its check boxes out of name order.
  EXPECT_EQ(Ui->CheckBox11->property("tag").toInt(), 2);
  EXPECT_EQ(Ui->CheckBox27->property("tag").toInt(), 3);
}

TEST_F(SeasonDialog, PagesGiveTheirDefinitionsAndLabels) {
  Dlg->SetSeasons(2, -1);  // 4 seasons, months as they are
  EXPECT_EQ(Dlg->GetSeasonsIndex(), 2);
  EXPECT_EQ(Seasons(), (std::vector<int32_t>{101, 401, 701, 1001}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Jan - Mar", "Apr - Jun", "Jul - Sep", "Oct - Dec"}));

  Dlg->SetSeasons(4, 0);  // 2 seasons, season 2 from 15 July
  Ui->cmbstartday22->setCurrentIndex(14);
  EXPECT_EQ(Seasons(), (std::vector<int32_t>{101, 715}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"1 Jan - 14 Jul", "15 Jul - 31 Dec"}));

  Dlg->SetSeasons(5, 0);
  EXPECT_EQ(Seasons(), (std::vector<int32_t>{101}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Jan - Dec"}));
  Ui->cmbStartDay1->setCurrentIndex(14);
  EXPECT_EQ(Names(), (std::vector<std::string>{"15 Jan - 14 Jan"}));

  Dlg->SetSeasons(3, 0);  // 3 seasons, season 2 unchecked
  Ui->CheckBox4->setChecked(false);
  EXPECT_FALSE(Ui->cmbstartmonth23->isEnabled());
  EXPECT_EQ(Seasons(), (std::vector<int32_t>{101, -501, 901}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Jan - Apr", "May - Aug (excluded)", "Sep - Dec"}));
  // Showing an option dialog resets the page: every season included again.
  Dlg->SetSeasons(3, 0);
  EXPECT_TRUE(Ui->cmbstartmonth23->isEnabled());
  EXPECT_EQ(Seasons(), (std::vector<int32_t>{101, 501, 901}));
  Dlg->SetSeasons(9, 0);  // an index outside 0..5 keeps the page
  EXPECT_EQ(Dlg->GetSeasonsIndex(), 3);
}

TEST_F(SeasonDialog, FirstMonthLaysOutEveryPage) {
  Dlg->SetSeasons(4, 0);
  ChooseMonth(Ui->cmbStartmonth12, 2);  // March
  EXPECT_EQ(Dlg->GetFirstMonth(), 2);
  EXPECT_EQ(Ui->cmbStartmonth22->currentIndex(), 8);  // September
  EXPECT_EQ(Ui->cmbstartmonth112->currentIndex(), 2);
  EXPECT_EQ(Ui->cmbstartmonth1212->currentIndex(), 1);  // ... February
  Dlg->SetFirstMonth(1);
  EXPECT_EQ(Ui->cmbstartmonth16->currentIndex(), 1);
  EXPECT_EQ(Ui->cmbstartmonth66->currentIndex(), 11);  // February ... December
  Dlg->SetFirstMonth(-1);  // nothing
  EXPECT_EQ(Ui->cmbstartmonth16->currentIndex(), 1);
  EXPECT_EQ(Ui->cmbStartMonth1->currentIndex(), 1);
}

TEST_F(SeasonDialog, MonthChoiceRefillsTheDaysOfThatSeasonEverywhere) {
  Ui->cmbstartday24->setCurrentIndex(9);
  ChooseMonth(Ui->cmbstartmonth212, 3);  // season 2 of the 12 season page to April
  for (QComboBox* day : {Ui->cmbstartday212, Ui->cmbstartday22, Ui->cmbstartday23, Ui->cmbstartday24,
                         Ui->cmbstartday26}) {
    EXPECT_EQ(day->count(), 30) << day->objectName().toStdString();
    EXPECT_EQ(day->currentIndex(), 0);
  }
  EXPECT_EQ(Ui->cmbstartday112->count(), 31);  // other seasons untouched
  ChooseMonth(Ui->cmbstartmonth212, 1);
  EXPECT_EQ(Ui->cmbstartday22->count(), 28);  // February without its leap day
}

TEST_F(SeasonDialog, StartDayOutlivesItsMonth) {
  Dlg->SetSeasons(3, 0);  // January, May, September
  Ui->cmbstartday23->setCurrentIndex(30);  // 31 May
  Dlg->SetFirstMonth(11);  // December, April, August: the day stays
  EXPECT_EQ(Seasons(), (std::vector<int32_t>{1201, 431, 801}));
  EXPECT_EQ(Names()[1], "31 Apr - 31 Jul");
  EXPECT_EQ(Names()[0], "1 Dec - 30 Apr");
}

}  // namespace

// --- The trend option dialogs, from the forms library alone -------------------

class TrendOptionDialog : public SeasonDialog {};

TEST_F(TrendOptionDialog, DatesApartAndTheVariableButtonChecksItsColumn) {
  TTestModalUI ui;
  TMannKendallDlg dlg;
  // Entry 0 is the record column; then a date, a number and a text column.
  TStringList columns;
  columns.OwnsObjects = true;
  const char* names[] = {"Record", "Date", "Flow", "Site"};
  for (int c = 0; c < 4; ++c) {
    auto* column = new TInteger;
    column->Value = c;
    columns.AddObject(names[c], column);
  }
  TColumnKinds kinds;
  kinds.NumericColumns = {false, false, true, false};
  kinds.DateColumns = {false, true, false, false};
  kinds.TextColumns = {false, false, false, true};
  dlg.FillLists(columns, kinds);
  dlg.FormShow();
  const auto& c = dlg.Controls();
  // The only date is chosen at once; the others are the candidates.
  ASSERT_EQ(c.XList->count(), 1);
  EXPECT_EQ(c.XList->item(0)->text(), "Date");
  ASSERT_EQ(c.VarList->count(), 2);
  c.VarList->item(1)->setSelected(true);
  c.VarList->item(0)->setSelected(false);
  dlg.YBtnClick();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{NotNumericMessage});
  EXPECT_EQ(c.Ylist->count(), 0);
  TVariableLists::SelectEntry(c.VarList, 0);
  dlg.YBtnClick();
  ASSERT_EQ(c.Ylist->count(), 1);
  EXPECT_EQ(TVariableLists::FirstColumn(c.Ylist), 2);
  EXPECT_EQ(c.Ybtn->text(), "<");
}
