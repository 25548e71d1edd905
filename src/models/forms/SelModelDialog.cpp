/*
 * Runs the dialog that maps each predictor of a stored model to an axis or a value, and the small
 * editor for one such choice. BeforeShow settles the model list, ShowModel fills the grid, and
 * EditButtonClick writes the editor's choice into column 0. The free functions interpret those
 * texts: ClassifyAssignment sorts a single text, and AssignmentError and ModelInputsTaken build on
 * it. With a model shown, CloseQuery lets an accepted dialog close only when AssignmentError
 * returns an empty text. Column 0 holds the assignments, and UpdateFlags derives HasX, HasY and
 * HasXY from it.
 */
#include "SelModelDialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

#include "CellPropGrid.h"
#include "CellValues.h"
#include "Checks.h"
#include "Exceptions.h"
#include "FormRegistry.h"
#include "HelpLibrary.h"
#include "Model.h"
#include "ModelList.h"
#include "TextUtils.h"
#include "ui_AttrbEditDlg.h"
#include "ui_SelModelDialog.h"

QUILL_REGISTER_FORM(TSelModelDialog, new TSelModelDialog());
QUILL_REGISTER_FORM(TAttrbEditDlg, new TAttrbEditDlg());

TSelModelDialog* SelModelDialog = nullptr;
TAttrbEditDlg* AttrbEditDlg = nullptr;

namespace {
constexpr int HelpContext = 175;
}

// The exact texts come first because "XY" also holds an X and a Y. "2X" matches none of them, but
// its upper-cased form holds X, so IsScaledTerm decides whether it is ScaledX. A text refused for
// both letters falls through to the blank and number tests.
TAssignment ClassifyAssignment(const std::string& text) {
  if (text == "X") return TAssignment::X;
  if (text == "Y") return TAssignment::Y;
  if (text == "XY") return TAssignment::XY;
  const std::string upper = UpperCase(text);
  if (upper.find('X') != std::string::npos && IsScaledTerm('X', text)) return TAssignment::ScaledX;
  if (upper.find('Y') != std::string::npos && IsScaledTerm('Y', text)) return TAssignment::ScaledY;
  if (Trim(text).empty()) return TAssignment::Blank;
  return IsCensoredNumber(text) ? TAssignment::Value : TAssignment::Word;
}

// Rows count from 1 because grid row 0 is the heading, while TermTypes counts from 0. The range
// tests keep a row without a term from being looked up.
bool IsFactorRow(const TModel& model, int row) {
  return model.Kind == TModel::GamKind && row >= 1 && row - 1 < model.TermTypes.Length() &&
         model.TermTypes[row - 1] == 0;
}

// For an additive model with three labels and the rows "X", a factor level and "5", the count is 1
// after row 1, 3 after row 2 and 4 after row 3. The axis test precedes the factor test, so an axis
// text in a factor row counts 1. The cast to int lets an empty Labels give 0 instead of wrapping
// round.
int ModelInputsTaken(const TModel& model, const std::vector<std::string>& texts, int row) {
  int count = 0;
  for (int r = 1; r <= row && r <= int(texts.size()); ++r) {
    const TAssignment a = ClassifyAssignment(texts[r - 1]);
    if (IsAxisAssignment(a))
      ++count;
    else if (IsFactorRow(model, r))
      count += std::max(0, int(model.Labels.size()) - 1);
    else if (a == TAssignment::Value)
      ++count;
  }
  return count;
}

std::string AssignmentError(const TModel& model, const std::vector<std::string>& texts) {
  int x = 0, y = 0, xy = 0, sx = 0, sy = 0;
  for (size_t r = 0; r < texts.size(); ++r) {
    const TAssignment a = ClassifyAssignment(texts[r]);
    // Only a factor row may hold a word, since its text names a level; a blank is refused in
    // factor rows too.
    const bool word = a == TAssignment::Word && !IsFactorRow(model, int(r) + 1);
    if (a == TAssignment::Blank || word) return "Invalid value or blank specified for model variable";
    x += a == TAssignment::X;
    y += a == TAssignment::Y;
    xy += a == TAssignment::XY;
    sx += a == TAssignment::ScaledX;
    sy += a == TAssignment::ScaledY;
  }
  if (x > 1) return "Only one variable can be specified for the X-Axis";
  if (y > 1) return "Only one variable can be specified for the Y-Axis";
  if (xy > 1) return "Only one variable can be specified as the X-Y interaction";
  // A plot needs two different directions, at least one of them exact. "X" with "2Y" passes
  // through x && sy, while "X" with "2X", or "2X" with "2Y", matches no pair. Scaled terms have no
  // upper limit, unlike the exact ones checked above.
  const bool pair = (x && y) || (x && xy) || (y && xy) || (x && sy) || (y && sx) || (xy && sx) || (xy && sy);
  if (!pair) return "X, Y or XY variables must be specified";
  return "";
}

TSelModelDialog::TSelModelDialog(QWidget* parent) : TDialogForm(parent), ui(new Ui::TSelModelDialog) {
  ui->setupUi(this);
  TCellPropGrid& g = *ui->Grid;
  g.SetColCount(2);
  g.SetRowCount(2);
  g.SetFixedRows(1);
  g.SetFixedCols(0);
  g.SetEditable(false);
  g.SetDefaultColWidth(150);
  // Column 0 is changed only through the assignment dialog.
  g.OnSelectCell = [](TObject*, int col, int, bool& canSelect) { canSelect = col != 0; };
  g.OnDblClick = [this](TObject*) { EditButtonClick(); };
  ModelIndex = 0;
}

TSelModelDialog::~TSelModelDialog() { delete ui; }

// Only the first response is named, and a kind that is neither regression nor GAM reads as Loess.
std::string ModelDescription(const TModel& model) {
  std::string text = model.Kind == TModel::RegressionKind ? "Regression model"
                     : model.Kind == TModel::GamKind      ? "GAM model"
                                                          : "Loess model";
  if (!model.ResponseNames.empty() && !model.ResponseNames[0].empty()) text += " of " + model.ResponseNames[0];
  const std::string group = model.GroupName();
  if (!group.empty()) text += ", group " + group;
  return text;
}

std::vector<std::string> TSelModelDialog::Assignments() const {
  std::vector<std::string> texts;
  for (int r = 1; r < ui->Grid->RowCount(); ++r) texts.push_back(ui->Grid->Cells(0, r));
  return texts;
}

void TSelModelDialog::SetAssignment(int row, const std::string& text) {
  ui->Grid->SetCells(0, row, text);
  UpdateFlags();
}

// ModelIndex is public and can be -1 after moving through an empty list, so the range is checked
// here and callers test for null.
TModel* TSelModelDialog::CurrentModel() const {
  if (!Models || ModelIndex < 0 || ModelIndex >= Models->Count()) return nullptr;
  return Models->Items(ModelIndex);
}

// The file is read only while the list is empty, so models already in memory are kept. Only
// EStreamError is absorbed; other exceptions reach the caller. NoModels is cleared first because
// the dialog object can be shown again after a show that found nothing.
void TSelModelDialog::BeforeShow() {
  NoModels = false;
  if (Models && Models->Count() == 0 && !ModelFileName.empty() && std::filesystem::exists(ModelFileName)) {
    try {
      Models->LoadFromFile(ModelFileName);
    } catch (const EStreamError&) {
      // Not a model library: treated as no model at all.
    }
  }
  Cancelled = false;
  ui->Grid->SetCells(0, 0, "Plotting value");
  ui->Grid->SetCells(1, 0, "Model variable");
  if (!Models || Models->Count() == 0) {
    MessageDlg("No valid models found", TMsgDlgType::mtError, mbOK);
    NoModels = true;
    return;
  }
  ModelIndex = 0;
  SetNavigation();
  // With exactly two predictors the natural axes are preset on each show, replacing earlier texts
  // in rows 1 and 2. The grid starts with two rows, so row 2 must be made before it is written;
  // ShowModel sets the final size later.
  if (Models->Items(0)->PredictorNames.size() == 2) {
    if (ui->Grid->RowCount() < 3) ui->Grid->SetRowCount(3);
    ui->Grid->SetCells(0, 1, "X");
    ui->Grid->SetCells(0, 2, "Y");
  }
  ShowModel();
}

// BeforeShow must have run first, since it sets NoModels; the user has then already seen the
// message.
int TSelModelDialog::ExecModal() {
  if (NoModels) return mrCancel;
  return TDialogForm::ExecModal();
}

// Column 0 is not written here, so assignments belong to row positions and not to variable names:
// after a move to another model they must be checked against its variables.
void TSelModelDialog::ShowModel() {
  const TModel* m = CurrentModel();
  if (!m) return;
  // The models of a fit by group differ by their group only: each says
  // which it is, and which response it models.
  ui->ModelLabel->setText(
      QString::fromStdString(ModelDescription(*m) + (m->GroupName().empty() ? " from " : ", from ") + m->Name));
  ui->ExtrapolationGrp->setEnabled(m->Kind == TModel::GamKind);
  ui->VariableNameEdit->setText(m->ResponseNames.empty() ? QString() : QString::fromStdString(m->ResponseNames[0]));
  TCellPropGrid& g = *ui->Grid;
  g.SetRowCount(int(m->PredictorNames.size()) + 1);
  for (size_t i = 0; i < m->PredictorNames.size(); ++i) g.SetCells(1, int(i) + 1, m->PredictorNames[i]);
  if (g.RowCount() > 1) g.FocusCell(1, 1);
  // Focusing column 1 before the grid has its width scrolled column 0,
  // "Plotting value", out of sight: the column that says which variable
  // goes on which axis.
  g.SetLeftCol(0);
  UpdateFlags();
}

// A missing list gives last = 0 and an empty one -1, so at index 0 all four buttons are disabled.
void TSelModelDialog::SetNavigation() {
  const int last = Models ? Models->Count() - 1 : 0;
  ui->FirstBtn->setEnabled(ModelIndex > 0);
  ui->PreviousBtn->setEnabled(ModelIndex > 0);
  ui->NextBtn->setEnabled(ModelIndex < last);
  ui->LastBtn->setEnabled(ModelIndex < last);
}

// Only exact texts count: "2X" leaves HasX false, and the editor then still proposes "X".
void TSelModelDialog::UpdateFlags() {
  HasX = HasY = HasXY = false;
  for (const std::string& t : Assignments()) {
    HasX = HasX || t == "X";
    HasY = HasY || t == "Y";
    HasXY = HasXY || t == "XY";
  }
}

void TSelModelDialog::FirstBtnClick() {
  ModelIndex = 0;
  SetNavigation();
  ShowModel();
}

void TSelModelDialog::PreviousBtnClick() {
  ModelIndex = std::max(0, ModelIndex - 1);
  SetNavigation();
  ShowModel();
}

void TSelModelDialog::NextBtnClick() {
  // The upper limit is the last index; an empty list gives -1, for which ShowModel does nothing.
  if (Models) ModelIndex = std::min(Models->Count() - 1, ModelIndex + 1);
  SetNavigation();
  ShowModel();
}

void TSelModelDialog::LastBtnClick() {
  if (Models) ModelIndex = Models->Count() - 1;
  SetNavigation();
  ShowModel();
}

void TSelModelDialog::EditButtonClick() {
  if (!AttrbEditDlg) return;
  const int row = ui->Grid->Row();
  if (row < 1) return;
  Ui::TAttrbEditDlg& a = *AttrbEditDlg->Form();
  AttrbEditDlg->setWindowTitle("Model variables");
  a.Label1->setText("Available variables");
  a.Edit1->setText(QString::fromStdString(ui->Grid->Cells(0, row)));
  a.ListBox1->clear();
  a.ListBox1->addItems({"X", "Y", "XY", "Other"});
  UpdateFlags();
  // The indexes follow the order of the items added above. The first axis not yet used is
  // proposed: with "X" assigned and no "Y" the preset is 1, "Y"; once all three are in use it is
  // 3, "Other".
  const int preset = !HasX ? 0 : !HasY ? 1 : HasXY ? 3 : 2;
  a.ListBox1->setCurrentIndex(preset);
  AttrbEditDlg->ListBox1Change();
  if (ModalUI().ShowModal(*AttrbEditDlg) != mrOk) return;
  ui->Grid->SetCells(0, row, AttrbEditDlg->Choice());
  UpdateFlags();
}

void TSelModelDialog::OKBtnClick() { OkClick(); }

void TSelModelDialog::BitBtn2Click() { CancelClick(); }

void TSelModelDialog::HelpClick() { help::ShowHelpContext(HelpContext); }

// The decision rests on Cancelled and NoModels, not on the result passed in. A refused close keeps
// the grid as it is, so the user can correct the row.
bool TSelModelDialog::CloseQuery(int modalResult) {
  (void)modalResult;
  if (Cancelled || NoModels) return true;
  const TModel* m = CurrentModel();
  if (!m) return true;
  const std::string error = AssignmentError(*m, Assignments());
  if (error.empty()) return true;
  MessageDlg(error, TMsgDlgType::mtError, mbOK);
  return false;
}

TAttrbEditDlg::TAttrbEditDlg(QWidget* parent) : TDialogForm(parent), ui(new Ui::TAttrbEditDlg) { ui->setupUi(this); }

TAttrbEditDlg::~TAttrbEditDlg() { delete ui; }

// The typed text is returned as it stands; it is judged only when the model dialog closes.
std::string TAttrbEditDlg::Choice() const {
  const std::string item = ui->ListBox1->currentText().toStdString();
  return item == "Other" ? ui->Edit1->text().toStdString() : item;
}

// The edit's visibility is worked out again here, because the caller may have changed the selected
// item since the last show.
void TAttrbEditDlg::BeforeShow() {
  Cancelled = false;
  ListBox1Change();
}

void TAttrbEditDlg::ListBox1Change() {
  const bool other = ui->ListBox1->currentText() == "Other";
  ui->Edit1->setVisible(other);
  ui->Label2->setVisible(other);
  if (other) {
    ui->Label2->setText("Enter value");
    ui->Edit1->setFocus();
  }
}

// Accepts the dialog in the same way as its OK action, without checking the text.
void TAttrbEditDlg::Edit1KeyPress() { OkClick(); }
