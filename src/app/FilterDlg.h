#pragma once
// The filter dialog: one or two conditions on column values joined by
// " and" or " or", and the switches that remove the filter or keep the
// previous one. The main window reads the dialog's choices once, as a
// TFilterSettings snapshot, when it closes with OK.
#include "QtModalUI.h"
#include "RowSelection.h"
#include "ui_FilterDlg.h"

class QComboBox;
class TStringList;

class TFilterDlg : public TDialogForm, public Ui::TFilterDlg {
  Q_OBJECT
public:
  explicit TFilterDlg(QWidget* parent = nullptr);

  // Both variable lists get the entries of columnList with their TInteger
  // objects (not owned), so an item yields its grid column.
  void FillVariables(const TStringList& columnList);
  // The state after a data review or a load, as the dialog first showed
  // it: empty lists and fields, both switches off, " =", the empty joiner,
  // no second comparison and the value fields in place of the dates.
  void Reset();
  // The grid columns chosen in the two variable lists (-1: none); the lists
  // are emptied, as their entries point into a column list about to go.
  std::pair<int, int> TakeVariables();
  // Fills the variable lists from a new column list, choosing the columns
  // chosen before; the rest of the dialog stays as it was.
  void GiveVariables(const TStringList& columnList, std::pair<int, int> chosen);
  // Shows a filter's choices again (the filter kept in force when another
  // passed no row); the variable lists must hold the columns it names.
  void ShowSettings(const TFilterSettings& settings);
  // The choices as they stand; the main window keeps this copy.
  TFilterSettings Settings() const;
  // The grid column of a variable list's chosen item; -1 when none.
  static int ItemColumn(const QComboBox* list);

  void BeforeShow() override { FormShow(); }
  bool CloseQuery(int modalResult) override;

  void FormShow();
  // Writes a visible date picker's date into its value field; false when
  // a date typed into a picker was refused.
  bool OKBtnClick();

public slots:
  void CancelBtnClick();
  void HelpBtnClick();
  void Variable1Change();
  void Condition3Change();
  void Text1Exit();
  void RemoveFilterChkClick();
  void REtainPreviousFilterClick();

private:
  void VariableChosen(QComboBox* variable);
  void ValueFieldLeft(QLineEdit* field);
  void EnableFirstCondition(bool enabled);
  // The date the date boxes showed at first.
  QDate FirstDate;
};

extern TFilterDlg* FilterDlg;
