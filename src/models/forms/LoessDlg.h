#pragma once
// The LOESS command's options: the dependent variable, an unused weight,
// the independent variables, and the fit's choices. One instance, created at
// start-up, keeps its lists and choices between commands until the data
// change. List items are column names with their grid column as item data.
#include "DataChanged.h"
#include "QtModalUI.h"

class QGroupBox;
class QListWidget;
namespace Ui {
class TLoessDlg;
}

class TLoessDlg : public TDialogForm {
  Q_OBJECT
public:
  explicit TLoessDlg(QWidget* parent = nullptr);
  ~TLoessDlg() override;

  // Raised at creation and by every data review; the command refills the
  // lists when it is set.
  TDataChangedFlag DataChanged;
  Ui::TLoessDlg* Form() const { return ui; }

  // The checked button's index (0-based) of a group of radio buttons.
  static int ItemIndex(const QGroupBox* group);
  // Adds a column name with its grid column.
  static void AddItem(QListWidget* list, const std::string& name, int column);
  static int ItemColumn(const QListWidget* list, int index);

  void BeforeShow() override;
  // Refuses to close with OK while the dependent or the independent list is
  // empty ("No variables selected for analysis").
  bool CloseQuery(int modalResult) override;

public slots:
  void CancelBtnClick();
  void BitBtn1Click();
  void IncludeXBtnClick();
  void ExcludeXBtnClick();
  void IncludeYBtnClick();
  void ExcludeYBtnClick();
  void SortListChkClick();
  void LinkfunctionClick();

private:
  void RestoreColumnOrder();
  void UpdateButtons();
  static int FirstSelected(const QListWidget* list);
  void SelectNear(QListWidget* list, int index);
  static void MoveSelected(QListWidget* source, QListWidget* target);
  Ui::TLoessDlg* ui;
};

extern TLoessDlg* LoessDlg;
