/*
 * Runs the GAM options dialog and the small dialog with its convergence limits. Moving predictors
 * in or out also edits two vectors, one of type flags and one of degrees of freedom, which the
 * other handlers look up by row of the predictor list. Clicking a predictor loads its stored
 * values into the controls, and changing a control writes back to the selected rows. The family
 * decides which links, denominator controls and dispersion estimates can be used. On OK the limits
 * are copied from the second dialog before closing is tried, and CloseQuery then checks that the
 * choices suffice.
 */
#include "GamsDlg.h"

#include <QButtonGroup>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>

#include "FormRegistry.h"
#include "HelpLibrary.h"
#include "ModalUI.h"
#include "NumEdits.h"
#include "ui_GAMCriteria.h"
#include "ui_GamsDlg.h"

QUILL_REGISTER_FORM(TGamsDlg, new TGamsDlg());
QUILL_REGISTER_FORM(TGAMCriteria, new TGAMCriteria());

TGamsDlg* GamsDlg = nullptr;
TGAMCriteria* GAMCriteria = nullptr;

namespace {
const char* const OneCategorical = "Only one categorical variable can be used";

int SelectedCount(const QListWidget* list) {
  int n = 0;
  for (int i = 0; i < list->count(); ++i) n += list->item(i)->isSelected();
  return n;
}
}  // namespace

TGamsDlg::TGamsDlg(QWidget* parent) : TDialogForm(parent), ui(new Ui::TGamsDlg) {
  ui->setupUi(this);
  DataChanged = true;
  KeepColumnOrder(ui->VarList);
  using R = TButtonRule;
  // Each button is registered with its source list, its target list and a rule. The response,
  // weight and denominator use MoveOne because each of these lists takes a single variable.
  AddButton(ui->IncludeXbtn, ui->VarList, ui->Xlist, R::Move);
  AddButton(ui->ExcludeXBtn, ui->Xlist, ui->VarList, R::Move);
  AddButton(ui->IncludeYBtn, ui->VarList, ui->YList, R::MoveOne);
  AddButton(ui->IncWBtn, ui->VarList, ui->WeightList, R::MoveOne);
  AddButton(ui->incDBtn, ui->VarList, ui->DenomList, R::MoveOne);
  AddButton(ui->ExcludeYbtn, ui->YList, ui->VarList, R::Move);
  AddButton(ui->ExcWBtn, ui->WeightList, ui->VarList, R::Move);
  AddButton(ui->ExcDBtn, ui->DenomList, ui->VarList, R::Move);
  // The two dispersion estimates lie on the dialog itself, which also holds
  // the groups of family, link and predictor type: without a group of their
  // own they would not take turns, and "Deviance" could be checked beside
  // "Pearson Chi2" (which the command reads) without effect.
  auto* dispersion = new QButtonGroup(this);
  dispersion->addButton(ui->PearsonBtn);
  dispersion->addButton(ui->DevBtn);
}

TGamsDlg::~TGamsDlg() { delete ui; }

// A column outside the range of both arrays, such as -1, fails both tests and therefore counts as
// text.
bool TGamsDlg::IsTextColumn(int column) const {
  const bool numeric = column >= 0 && column < Kinds.NumericColumns.Length() && Kinds.NumericColumns[column];
  const bool date = column >= 0 && column < Kinds.DateColumns.Length() && Kinds.DateColumns[column];
  return !numeric && !date;
}

void TGamsDlg::SetDFControls(bool enabled) {
  ui->DFEdit->setEnabled(enabled);
  ui->DFLabel->setEnabled(enabled);
  ui->DFLabel2->setEnabled(enabled);
}

// Lowering the maximum of a spin box also lowers its value: a subset size of 4 becomes 3 when one
// of four predictors leaves.
void TGamsDlg::SetButtons() {
  TVariableLists::SetButtons();
  // Subsets are drawn from the predictors, so their size is bounded by
  // the number of predictors (not by the variables left unassigned).
  ui->MaxEdit->setMaximum(ui->Xlist->count());
  const bool predictors = ui->Xlist->count() > 0;
  SetDFControls(predictors);
  ui->PredictorBtn->setEnabled(predictors);
  ui->FactorBtn->setEnabled(predictors);
  // An empty predictor list must leave no flags or degrees of freedom behind, or the next
  // predictor added would be paired with an old entry.
  if (!predictors) {
    IsCategorical.clear();
    PredictorDF.clear();
  }
}

void TGamsDlg::BeforeShow() {
  if (ui->VarList->count() > 0) ui->VarList->setCurrentRow(0);
  // CloseQuery lets everything pass while Cancelled is set, so a cancelled use must not carry over
  // into this one.
  Cancelled = false;
  SetButtons();
  // The family's rules enable its links and check its usual one; a link
  // chosen before (gamma's logarithmic one) stays when the family allows it.
  QRadioButton* link = nullptr;
  for (QRadioButton* b : {ui->IdentBtn, ui->LogitBtn, ui->LogarBtn, ui->InverseBtn})
    if (b->isChecked()) link = b;
  FamilyBtnClick();
  // With gamma, FamilyBtnClick has just checked the inverse link, and a logarithmic one chosen
  // earlier is put back here. With binomial an earlier identity link is disabled by now, so logit
  // stays.
  if (link && link->isEnabled()) link->setChecked(true);
  ui->SortListChk->setChecked(ui->VarList->isSortingEnabled());
}

void TGamsDlg::ResetDataOptions() {
  ui->OverdispersionChk->setChecked(false);
  ui->PearsonBtn->setChecked(true);
  ui->AllSubsetsChk->setChecked(false);
  ui->BestSubSetsChk->setChecked(false);
  ui->MaxEdit->setValue(0);
  ui->MaxEdit->setEnabled(false);
  ui->MaxLabel->setEnabled(false);
  // Setting a check box from code emits no clicked signal, so the handler is called directly to
  // disable the two estimates.
  OverdispersionChkClick();
}

// Adds one flag and one degrees-of-freedom value for each variable about to move, then moves the
// selection. Refused entries are deselected first, so that MoveSelected leaves them behind and the
// vectors stay as long as Xlist. The entries are pushed from the bottom of the list up, which has
// to be the order in which MoveSelected appends them.
void TGamsDlg::IncludeXBtnClick() {
  const int first = GetFirstSelection(ui->VarList);
  if (first == -1) return;
  for (int i = ui->VarList->count() - 1; i >= 0; --i) {
    QListWidgetItem* item = ui->VarList->item(i);
    if (!item->isSelected()) continue;
    if (!NotListed(ui->Xlist, item->text(), ItemColumn(item))) {
      item->setSelected(false);
    } else if (IsTextColumn(ItemColumn(item))) {
      // A text column can only be a factor, and one factor is the limit. If text columns at rows 1
      // and 4 are selected together and there is no factor yet, row 4 is met first and accepted,
      // and row 1 is refused.
      if (std::find(IsCategorical.begin(), IsCategorical.end(), true) != IsCategorical.end()) {
        MessageDlg(OneCategorical, TMsgDlgType::mtInformation, mbOK);
        item->setSelected(false);
      } else {
        IsCategorical.push_back(true);
        // A factor has no use for degrees of freedom, but a value is stored all the same to keep
        // both vectors the same length.
        PredictorDF.push_back(ui->DFEdit->value());
      }
    } else {
      IsCategorical.push_back(false);
      PredictorDF.push_back(ui->DFEdit->value());
    }
  }
  MoveSelected(ui->VarList, ui->Xlist);
  SetItem(ui->VarList, first);
  ui->Xlist->clearSelection();
  // The last predictor becomes both selected and current, because XlistClick reads the current row
  // to load the controls.
  if (ui->Xlist->count() > 0) {
    ui->Xlist->item(ui->Xlist->count() - 1)->setSelected(true);
    ui->Xlist->setCurrentRow(ui->Xlist->count() - 1, QItemSelectionModel::Select);
  }
  XlistClick();
}

// The vector entries go before the list entries, since the selection that names them is gone after
// the move. Going from the bottom up keeps the remaining indices valid: for rows 1 and 3, erasing
// 3 first leaves row 1 where it was, while erasing 1 first would shift 3 to 2.
void TGamsDlg::ExcludeXBtnClick() {
  const int first = GetFirstSelection(ui->Xlist);
  for (int i = ui->Xlist->count() - 1; i >= 0; --i) {
    if (!ui->Xlist->item(i)->isSelected()) continue;
    if (IsCategorical.size() <= 1) {
      IsCategorical.clear();
      PredictorDF.clear();
    } else if (i < static_cast<int>(IsCategorical.size())) {
      IsCategorical.erase(IsCategorical.begin() + i);
      PredictorDF.erase(PredictorDF.begin() + i);
    }
  }
  MoveSelected(ui->Xlist, ui->VarList);
  SetItem(ui->Xlist, first);
  // With no predictors left there is nothing to load.
  if (!IsCategorical.empty()) XlistClick();
}

// Shared by three buttons: the sender selects the weight or denominator list, and anything else
// means the response.
void TGamsDlg::IncludeYBtnClick() {
  QListWidget* target = sender() == ui->IncWBtn ? ui->WeightList : sender() == ui->incDBtn ? ui->DenomList : ui->YList;
  const int i = GetFirstSelection(ui->VarList);
  if (i == -1) return;
  // The first selected entry only: the target takes one.
  for (int k = 0; k < ui->VarList->count(); ++k) ui->VarList->item(k)->setSelected(k == i);
  MoveSelected(ui->VarList, target);
  SetItem(ui->VarList, i);
}

// The counterpart for moving back, with the source list chosen by the sender in the same way.
void TGamsDlg::ExcludeYBtnClick() {
  QListWidget* source = sender() == ui->ExcWBtn ? ui->WeightList : sender() == ui->ExcDBtn ? ui->DenomList : ui->YList;
  MoveSelected(source, ui->VarList);
  SetItem(source, 0);
}

// Loads the current predictor's degrees of freedom and type into the controls. It does nothing
// when there is no current row or the vectors have no entry for it.
void TGamsDlg::XlistClick() {
  const int focused = ui->Xlist->currentRow();
  if (focused < 0 || focused >= static_cast<int>(PredictorDF.size())) return;
  if (ui->DFEdit->value() != PredictorDF[focused]) ui->DFEdit->setValue(PredictorDF[focused]);
  // The type cannot be changed for several predictors at once, so both type buttons go off. The
  // degrees of freedom can, as DFEditChange writes to each selected row.
  if (SelectedCount(ui->Xlist) > 1) {
    ui->PredictorBtn->setEnabled(false);
    ui->FactorBtn->setEnabled(false);
    return;
  }
  ui->PredictorBtn->setEnabled(true);
  ui->FactorBtn->setEnabled(true);
  // While this flag is off, the two type handlers do not write to IsCategorical, so showing a
  // stored type is not taken for a change by the user.
  TypeChangeEnabled = false;
  if (IsCategorical[focused])
    ui->FactorBtn->setChecked(true);
  else
    ui->PredictorBtn->setChecked(true);
  TypeChangeEnabled = true;
  // A text column has no numeric reading, so the numeric choice is closed to it, and a flag that
  // says otherwise is corrected with a warning.
  if (IsTextColumn(ItemColumn(ui->Xlist->item(focused)))) {
    ui->PredictorBtn->setEnabled(false);
    ui->FactorBtn->setChecked(true);
    if (!IsCategorical[focused]) {
      MessageDlg("Changing predictor type", TMsgDlgType::mtWarning, mbOK);
      IsCategorical[focused] = true;
    }
  } else {
    ui->PredictorBtn->setEnabled(true);
  }
  SetDFControls(!ui->FactorBtn->isChecked());
}

// Stores the new value for each selected predictor, not just the current one. The second bound
// keeps the index inside PredictorDF.
void TGamsDlg::DFEditChange() {
  if (ui->Xlist->currentRow() < 0) return;
  for (int i = 0; i < ui->Xlist->count() && i < static_cast<int>(PredictorDF.size()); ++i)
    if (ui->Xlist->item(i)->isSelected()) PredictorDF[i] = ui->DFEdit->value();
}

// Makes the selected predictor the factor unless another one already is. On refusal the numeric
// button is checked again, so that the display agrees with the stored flags.
void TGamsDlg::FactorBtnClick() {
  if (SelectedCount(ui->Xlist) > 1) {
    MessageDlg(OneCategorical, TMsgDlgType::mtInformation, mbOK);
    ui->PredictorBtn->setChecked(true);
    return;
  }
  SetDFControls(!ui->FactorBtn->isChecked());
  const int first = GetFirstSelection(ui->Xlist);
  if (!TypeChangeEnabled || first < 0) return;
  // The selected row itself is passed over, so clicking again on the existing factor is no
  // conflict. With flags {false, true, false} and row 2 selected, row 1 causes the refusal.
  for (int i = 0; i < static_cast<int>(IsCategorical.size()); ++i)
    if (i != first && IsCategorical[i]) {
      MessageDlg(OneCategorical, TMsgDlgType::mtInformation, mbOK);
      ui->PredictorBtn->setChecked(true);
      SetDFControls(true);
      return;
    }
  for (int i = 0; i < ui->Xlist->count() && i < static_cast<int>(IsCategorical.size()); ++i)
    if (ui->Xlist->item(i)->isSelected()) IsCategorical[i] = ui->FactorBtn->isChecked();
}

// Turns the selected predictors numeric, except text columns, which stay factors and get the
// factor button checked again.
void TGamsDlg::PredictorBtnClick() {
  SetDFControls(ui->PredictorBtn->isChecked());
  if (!TypeChangeEnabled || GetFirstSelection(ui->Xlist) < 0) return;
  for (int i = 0; i < ui->Xlist->count() && i < static_cast<int>(IsCategorical.size()); ++i) {
    if (!ui->Xlist->item(i)->isSelected()) continue;
    if (!IsTextColumn(ItemColumn(ui->Xlist->item(i)))) {
      IsCategorical[i] = false;
    } else {
      IsCategorical[i] = true;
      ui->FactorBtn->setChecked(true);
      SetDFControls(false);
    }
  }
}

// Normal is derived as none of the other three, so it also holds if no family button is checked.
// Links are enabled before the family's usual one is checked, which replaces the user's choice;
// BeforeShow therefore saves and restores that choice around its call.
void TGamsDlg::FamilyBtnClick() {
  const bool binomial = ui->BinomialBtn->isChecked(), gamma = ui->GammaBtn->isChecked();
  const bool poisson = ui->PoissonBtn->isChecked(), normal = !binomial && !gamma && !poisson;
  for (QWidget* w : {static_cast<QWidget*>(ui->DenomList), static_cast<QWidget*>(ui->DenomLabel),
                     static_cast<QWidget*>(ui->incDBtn), static_cast<QWidget*>(ui->ExcDBtn)})
    w->setEnabled(binomial);
  ui->OverdispersionChk->setEnabled(binomial || poisson);
  ui->IdentBtn->setEnabled(normal || gamma || poisson);
  ui->LogitBtn->setEnabled(binomial);
  ui->LogarBtn->setEnabled(gamma || poisson);
  ui->InverseBtn->setEnabled(gamma);
  if (normal) ui->IdentBtn->setChecked(true);
  if (binomial) ui->LogitBtn->setChecked(true);
  if (gamma) ui->InverseBtn->setChecked(true);
  if (poisson) ui->LogarBtn->setChecked(true);
  // The check box may just have been enabled or disabled, and the two estimates depend on that.
  OverdispersionChkClick();
  // The denominator's buttons follow their own rule whatever the family.
  const bool vars = ui->VarList->count() > 0;
  ui->incDBtn->setEnabled(ui->DenomList->count() == 0 && vars);
  ui->ExcDBtn->setEnabled(ui->DenomList->count() > 0);
}

void TGamsDlg::OverdispersionChkClick() {
  // Both conditions are needed: a check left from Poisson must not enable the estimates once gamma
  // has disabled the box.
  const bool on = ui->OverdispersionChk->isChecked() && ui->OverdispersionChk->isEnabled();
  ui->PearsonBtn->setEnabled(on);
  ui->DevBtn->setEnabled(on);
}

void TGamsDlg::SortListChkClick() { SortList(ui->VarList, ui->SortListChk->isChecked()); }

// The two searches exclude each other, yet both may be off. The sender tells which box was just
// checked, so that the other one is cleared.
void TGamsDlg::StepwiseChkClick() {
  if (sender() == ui->AllSubsetsChk && ui->AllSubsetsChk->isChecked()) ui->BestSubSetsChk->setChecked(false);
  if (sender() == ui->BestSubSetsChk && ui->BestSubSetsChk->isChecked()) ui->AllSubsetsChk->setChecked(false);
  const bool on = ui->AllSubsetsChk->isChecked() || ui->BestSubSetsChk->isChecked();
  ui->MaxEdit->setEnabled(on);
  ui->MaxLabel->setEnabled(on);
}

void TGamsDlg::Button1Click() {
  if (GAMCriteria) ModalUI().ShowModal(*GAMCriteria);
}

// The limits are taken over even if their dialog was never opened in this use. They must be in the
// members before OkClick closes the dialog. If GAMCriteria does not exist, the members keep their
// values.
void TGamsDlg::OKBtnClick() {
  if (GAMCriteria) {
    Ui::TGAMCriteria& c = *GAMCriteria->Form();
    c.Thres1Edit->ReadValue();
    c.Thres2Edit->ReadValue();
    LocalScoringThreshold = static_cast<double>(c.Thres1Edit->Value());
    LocalScoringIterations = c.Iter1Edit->value();
    BackfittingThreshold = static_cast<double>(c.Thres2Edit->Value());
    BackfittingIterations = c.Iter2Edit->value();
  }
  OkClick();
}

void TGamsDlg::CancelBtnClick() { CancelClick(); }

// The GAM dialog has no topic of its own: the help opens at its contents.
void TGamsDlg::BitBtn1Click() { help::ShowHelpContext(177); }

bool TGamsDlg::CloseQuery(int modalResult) {
  (void)modalResult;
  if (Cancelled) return true;
  bool ok = true;
  if (ui->YList->count() == 0 || ui->Xlist->count() == 0) {
    MessageDlg("No variables selected for analysis", TMsgDlgType::mtError, mbOK);
    ok = false;
  }
  // Looks for at least one numeric predictor. A lone factor, {true}, fails here, and so does an
  // empty vector, which is why a missing predictor brings up both messages.
  if (std::find(IsCategorical.begin(), IsCategorical.end(), false) == IsCategorical.end()) {
    MessageDlg("A numeric variable must be included in the analysis", TMsgDlgType::mtError, mbOK);
    ok = false;
  }
  return ok;
}

TGAMCriteria::TGAMCriteria(QWidget* parent) : TDialogForm(parent), ui(new Ui::TGAMCriteria) { ui->setupUi(this); }

TGAMCriteria::~TGAMCriteria() { delete ui; }

// Takes the values CancelBtnClick will put back, so it has to run at each showing, before the user
// can edit.
void TGAMCriteria::BeforeShow() {
  Cancelled = false;
  ui->Thres1Edit->ReadValue();
  ui->Thres2Edit->ReadValue();
  Threshold1 = static_cast<double>(ui->Thres1Edit->Value());
  Threshold2 = static_cast<double>(ui->Thres2Edit->Value());
  Iterations1 = ui->Iter1Edit->value();
  Iterations2 = ui->Iter2Edit->value();
}

void TGAMCriteria::CancelBtnClick() {
  ui->Thres1Edit->SetValue(Threshold1);
  ui->Thres2Edit->SetValue(Threshold2);
  ui->Iter1Edit->setValue(Iterations1);
  ui->Iter2Edit->setValue(Iterations2);
  CancelClick();
}

// Escape first goes through CancelBtnClick, so the edits are undone. Once Cancelled is set the
// base class is called directly and nothing is restored a second time.
void TGAMCriteria::reject() {
  if (!Cancelled) {
    CancelBtnClick();
    return;
  }
  TDialogForm::reject();
}
