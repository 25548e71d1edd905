#pragma once
// The contour plot's model dialog: the user picks a stored model and
// assigns each of its variables an axis ("X", "Y", "XY" for their product,
// a multiple of an axis such as "2X") or a fixed value, one grid row per
// variable (column 0 the assignment, column 1 the variable). The
// assignments stay between uses. TAttrbEditDlg offers the choices for one
// row.
#include <string>
#include <vector>

#include "QtModalUI.h"

class TModel;
class TModelList;
namespace Ui {
class TSelModelDialog;
class TAttrbEditDlg;
}

// What one assignment text asks for.
enum class TAssignment { Blank, X, Y, XY, ScaledX, ScaledY, Value, Word };
// "X", "Y" and "XY" exactly; a scaled axis when the upper-cased text holds
// the letter next to a number ("2X", "X2"), X before Y; a blank text; a
// number (detection-limit signs allowed); anything else is a word.
TAssignment ClassifyAssignment(const std::string& text);
inline bool IsAxisAssignment(TAssignment a) {
  return a == TAssignment::X || a == TAssignment::Y || a == TAssignment::XY || a == TAssignment::ScaledX ||
         a == TAssignment::ScaledY;
}
// True for the rows of an additive model's factors, whose text is a level.
bool IsFactorRow(const TModel& model, int row);
// The model inputs that rows 1..row take (texts[r - 1] is row r's text):
// 1 for an axis; for an additive model 1 for a predictor row holding a
// number and Labels - 1 for a factor row; for the other kinds 1 for a
// number; 0 otherwise. An input position is this count minus 1.
int ModelInputsTaken(const TModel& model, const std::vector<std::string>& texts, int row);
// The first message the assignments break, "" when they pass. A word in a
// row that takes a number is refused like a blank: it would take no input
// and shift every later row onto the wrong variable.
std::string AssignmentError(const TModel& model, const std::vector<std::string>& texts);

// What names a model among those kept: its kind, its response and, when
// fitted by group, its group ("Regression model of Ozone, group 5"). The
// dialog shows it with the data file; it titles the contour plot.
std::string ModelDescription(const TModel& model);

class TSelModelDialog : public TDialogForm {
  Q_OBJECT
public:
  explicit TSelModelDialog(QWidget* parent = nullptr);
  ~TSelModelDialog() override;
  Ui::TSelModelDialog* Form() const { return ui; }

  TModelList* Models = nullptr;  // the main window's list, set by the command (not owned)
  int ModelIndex = 0;
  std::string ModelFileName;
  bool HasX = false, HasY = false, HasXY = false;

  // The texts of column 0, rows 1.. (one per variable of the model shown).
  std::vector<std::string> Assignments() const;
  void SetAssignment(int row, const std::string& text);
  // The model shown (null without models).
  TModel* CurrentModel() const;

  void BeforeShow() override;
  int ExecModal() override;
  bool CloseQuery(int modalResult) override;

public slots:
  void FirstBtnClick();
  void PreviousBtnClick();
  void NextBtnClick();
  void LastBtnClick();
  void EditButtonClick();
  void OKBtnClick();
  void BitBtn2Click();
  void HelpClick();

private:
  void ShowModel();
  void SetNavigation();
  void UpdateFlags();
  Ui::TSelModelDialog* ui;
  bool NoModels = false;  // the show found no model: the dialog closes at once
};

class TAttrbEditDlg : public TDialogForm {
  Q_OBJECT
public:
  explicit TAttrbEditDlg(QWidget* parent = nullptr);
  ~TAttrbEditDlg() override;
  Ui::TAttrbEditDlg* Form() const { return ui; }
  // The chosen item, or the typed text for "Other".
  std::string Choice() const;
  void BeforeShow() override;

public slots:
  void ListBox1Change();
  void Edit1KeyPress();

private:
  Ui::TAttrbEditDlg* ui;
};

extern TSelModelDialog* SelModelDialog;
extern TAttrbEditDlg* AttrbEditDlg;
