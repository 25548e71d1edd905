#pragma once
// The LOESS command's options: the dependent variable, an unused weight,
// the independent variables, and the fit's choices. One instance, created at
// start-up, keeps its lists and choices between commands until the data
// change. Its lists are TVariableLists entries.
#include "DataChanged.h"
#include "QtModalUI.h"
#include "VariableLists.h"

class QGroupBox;
class QListWidget;
namespace Ui {
class TLoessDlg;
}

class TLoessDlg : public TDialogForm, public TVariableLists {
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
  // The normalise box needs two independents.
  void SetButtons() override;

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
  // Back to the column order unless the list is sorted.
  void RestoreColumnOrder();
  Ui::TLoessDlg* ui;
};

extern TLoessDlg* LoessDlg;
