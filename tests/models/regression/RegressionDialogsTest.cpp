// The regression dialogs: moving variables between the lists, the
// polynomial orders that follow the independent variables, the buttons'
// states, and the validation messages.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "LADDlg.h"
#include "LSQDlg.h"
#include "NumEdits.h"
#include "PearsonDlg.h"
#include "PolyDlg.h"
#include "RegressionTestProgram.h"

namespace {
std::vector<int> Vec(const TDynamicIntegerArray& a) { return std::vector<int>(a.begin(), a.end()); }
}  // namespace

TEST_F(TRegressionProgram, MovingVariablesAndTheirOrders) {
  Open("rivers.csv");
  TLSQDlg& d = *LSQDlg;
  d.FillLists(*Main->ColumnList, Main->Kinds());
  d.FormShow();
  EXPECT_EQ(Texts(d.VarList), (std::vector<std::string>{"Site", "Flow", "Temp", "Cond", "Nitrate", "Phosphate"}));
  // Three at once arrive in reverse order, each with order 1.
  Select(d.VarList, {"Flow", "Temp", "Cond"});
  d.IncludeXBtnClick();
  EXPECT_EQ(Texts(d.Xlist), (std::vector<std::string>{"Cond", "Temp", "Flow"}));
  EXPECT_EQ(Vec(d.PolynomialOrders), (std::vector<int>{1, 1, 1}));
  // The entry at the first selection's index is selected next.
  EXPECT_EQ(d.VarList->selectedItems().at(0)->text().toStdString(), "Nitrate");
  // Raise Flow's order to 3, then remove Cond before it: Flow keeps 3.
  ui.AnswerModal([](TModalForm& form) {
    static_cast<TPolyDlg&>(form).SpinEdit1->setValue(3);
    return static_cast<int>(mrOk);
  });
  d.Xlist->setCurrentRow(2);
  d.XlistDblClick();
  EXPECT_EQ(Vec(d.PolynomialOrders), (std::vector<int>{1, 1, 3}));
  Select(d.Xlist, {"Cond"});
  d.ExcludeXBtnClick();
  EXPECT_EQ(Texts(d.Xlist), (std::vector<std::string>{"Temp", "Flow"}));
  EXPECT_EQ(Vec(d.PolynomialOrders), (std::vector<int>{1, 3}));
  // A selection whose first entry is numeric takes a text variable along.
  Select(d.VarList, {"Nitrate", "Site"});
  d.VarList->setCurrentRow(0);
  EXPECT_EQ(d.VarList->item(0)->text().toStdString(), "Site");
  Select(d.VarList, {"Cond", "Site"});
  // Site comes first in the list: the check refuses the whole move.
  d.IncludeXBtnClick();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Selected variable is not a date or numeric"});
  EXPECT_EQ(Texts(d.Xlist).size(), 2u);
  // Reloading the data starts again from empty lists and orders.
  RaiseDataChangedFlags();
  d.FillLists(*Main->ColumnList, Main->Kinds());
  EXPECT_EQ(d.Xlist->count(), 0);
  EXPECT_TRUE(d.PolynomialOrders.Empty());
}

// Reopened, the dialog listed its By-group column among the Variables as
// well as under By group; taken from there too, it was both a predictor and
// the grouping. The least absolute deviation dialog shares the lists.
TEST_F(TRegressionProgram, TheGroupColumnKeptIsNotOfferedAgain) {
  Open("rivers.csv");
  const auto reopen = [](auto* d) {
    d->FillLists(*Main->ColumnList, Main->Kinds());
    Select(d->VarList, {"Site"});
    d->IncGrpBtnClick();
    Select(d->VarList, {"Nitrate"});
    d->IncludeYBtnClick();
    d->FillLists(*Main->ColumnList, Main->Kinds());  // opened again
    EXPECT_EQ(Texts(d->GrpList), std::vector<std::string>{"Site"});
    EXPECT_EQ(Texts(d->VarList), (std::vector<std::string>{"Flow", "Temp", "Cond", "Phosphate"}));
    // Taken out of By group, it is a variable again.
    Select(d->GrpList, {"Site"});
    d->ExGrpBtnClick();
    d->FillLists(*Main->ColumnList, Main->Kinds());
    EXPECT_EQ(Texts(d->VarList).front(), "Site");
  };
  reopen(LSQDlg);
  reopen(LADDlg);
}

TEST_F(TRegressionProgram, ButtonsAndSorting) {
  Open("rivers.csv");
  TLSQDlg& d = *LSQDlg;
  d.FillLists(*Main->ColumnList, Main->Kinds());
  d.FormShow();
  EXPECT_TRUE(d.IncludeYBtn->isEnabled());
  EXPECT_FALSE(d.ExcludeYbtn->isEnabled());
  Select(d.VarList, {"Nitrate"});
  d.IncludeYBtnClick();
  EXPECT_FALSE(d.IncludeYBtn->isEnabled());  // one dependent
  EXPECT_TRUE(d.ExcludeYbtn->isEnabled());
  d.MoveSelected(d.VarList, d.YList);
  Select(d.VarList, {"Phosphate"});
  d.MoveSelected(d.VarList, d.YList);
  d.SetButtons();
  EXPECT_TRUE(d.IncludeYBtn->isEnabled());  // two dependents
  Select(d.VarList, {"Site"});
  d.IncludeYBtnClick();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Selected variable is not numeric"});
  // Sorting, and back to grid order.
  d.SortListChk->setChecked(true);
  d.SortListChkClick();
  EXPECT_EQ(Texts(d.VarList), (std::vector<std::string>{"Cond", "Flow", "Site", "Temp"}));
  d.SortListChk->setChecked(false);
  d.SortListChkClick();
  EXPECT_EQ(Texts(d.VarList), (std::vector<std::string>{"Site", "Flow", "Temp", "Cond"}));
  // The group variable is one (TheGroupColumnKeptIsNotOfferedAgain).
  Select(d.VarList, {"Site"});
  d.IncGrpBtnClick();
  EXPECT_FALSE(d.IncGrpBtn->isEnabled());
  // Stepwise and the kind of limits.
  d.StepwiseChk->setChecked(false);
  d.StepwiseChkClick();
  EXPECT_FALSE(d.ForwardBtn->isEnabled());
  d.PButton->setChecked(true);
  d.FbuttonClick();
  EXPECT_EQ(d.IncludeEdit->text().toStdString(), "0.15");
  EXPECT_EQ(d.ExcludeEdit->text().toStdString(), "0.15");
  d.Fbutton->setChecked(true);
  d.FbuttonClick();
  EXPECT_EQ(d.IncludeEdit->text().toStdString(), "4.0");
  EXPECT_EQ(d.ExcludeEdit->text().toStdString(), "3.9");
}

TEST_F(TRegressionProgram, ValidationMessages) {
  Open("rivers.csv");
  TLSQDlg& lsq = *LSQDlg;
  lsq.FillLists(*Main->ColumnList, Main->Kinds());
  lsq.FormShow();
  const std::string none = "No variables selected for regression analysis";
  // Closing without variables, and Cancel, which closes without checking.
  EXPECT_FALSE(lsq.CloseQuery(mrOk));
  Select(lsq.VarList, {"Nitrate"});
  lsq.IncludeYBtnClick();
  EXPECT_FALSE(lsq.CloseQuery(mrOk));
  lsq.Cancelled = true;
  EXPECT_TRUE(lsq.CloseQuery(mrCancel));
  lsq.Cancelled = false;
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{none, none}));
  ui.Messages.clear();

  // A limit that is not a number is put back.
  const struct {
    const char* Typed;
    bool Refused;
  } edits[] = {{"4.5", false}, {"", false}, {"abc", true}, {"1e", true}, {" 2 ", false}};
  for (const auto& e : edits) {
    lsq.IncludeEdit->setFocus();
    lsq.SavedEditText = "4.0";
    lsq.IncludeEdit->setText(e.Typed);
    emit lsq.IncludeEdit->textEdited(lsq.IncludeEdit->text());
    EXPECT_EQ(lsq.IncludeEdit->text().toStdString(), e.Refused ? "4.0" : e.Typed) << e.Typed;
  }
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Invalid number", "Invalid number"}));
  ui.Messages.clear();

  // The correlation dialog needs its variables; the LAD dialog its quantile.
  TPearsonDlg& pearson = *PearsonDlg;
  pearson.FillLists(*Main->ColumnList, Main->Kinds());
  pearson.FormShow();
  EXPECT_FALSE(pearson.CloseQuery(mrOk));
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{none});
  ui.Messages.clear();

  TLADDlg& lad = *LADDlg;
  lad.FillLists(*Main->ColumnList, Main->Kinds());
  lad.FormShow();
  lad.QuantileChk->setVisible(true);
  Select(lad.VarList, {"Nitrate"});
  lad.IncludeYBtnClick();
  EXPECT_FALSE(lad.IncludeYBtn->isEnabled());
  Select(lad.VarList, {"Flow"});
  lad.IncludeXBtnClick();
  const struct {
    double Quantile;
    bool Accepted;
  } quantiles[] = {{0.5, true}, {0.0, false}, {1.0, false}, {0.99, true}, {-0.25, false}};
  for (const auto& q : quantiles) {
    ui.Messages.clear();
    lad.QuantileChk->SetValue(q.Quantile);
    EXPECT_EQ(lad.CloseQuery(mrOk), q.Accepted) << q.Quantile;
    EXPECT_EQ(ui.MessageTexts().size(), q.Accepted ? 0u : 1u);
    if (!q.Accepted) {
      EXPECT_EQ(ui.MessageTexts()[0], QuantileRangeMessage);
    }
  }
  // Without variables both boxes appear one after the other.
  ui.Messages.clear();
  Select(lad.Xlist, {"Flow"});
  lad.ExcludeXBtnClick();
  lad.QuantileChk->SetValue(2);
  EXPECT_FALSE(lad.CloseQuery(mrOk));
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{none, QuantileRangeMessage}));
}
