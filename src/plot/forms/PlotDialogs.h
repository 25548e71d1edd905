#pragma once
// The variable dialogs of the plot commands: the X-Y plot, the seasonal box
// plot, the cumulative sum plot and the box plot. Each is made once at
// start-up and keeps its lists between showings; a data review raises
// DataChanged and the command refills the lists (FillLists).
//
// All four share one pattern: a source list "Variables" (and a date list
// where there is a date axis), one-entry targets filled and emptied by a
// toggle button, many-entry targets with ">" and "<", a switch that sorts
// the source list, and a check of the choice when the dialog closes. Every
// entry carries the TInteger of its column in the main window's column list
// (not owned).
#include <string>

#include "AllDefs.h"
#include "DataChanged.h"
#include "DataSet.h"
#include "QtModalUI.h"
#include "VariableLists.h"
#include "ui_BoxPlotDlg.h"
#include "ui_CuSumPlotDlg.h"
#include "ui_ScatterplotDlg.h"
#include "ui_SeasonPlotDlg.h"

class QLabel;
class QListWidget;
class QPushButton;
class QCheckBox;
class TStringList;

class TPlotVariablesDlg : public TDialogForm, public TVariableLists {
  Q_OBJECT
public:
  explicit TPlotVariablesDlg(QWidget* parent = nullptr) : TDialogForm(parent) {}

  TDataChangedFlag DataChanged;
  TColumnKinds Kinds;               // of the data set, set by the command before showing
  int GroupColumn = -1;  // grid column of the group entry, taken at close

  // Empties every list and fills the source lists from the column list
  // (entry 1 on): dates apart into DateList when the dialog has a date
  // axis; with dateList false every column goes to VarList, and with
  // skipDates dates are not offered at all.
  void FillLists(const TStringList& columnList, bool datesApart, bool skipDates);

  void RestoreColumnOrder();

  void BeforeShow() override { FormShow(); }
  bool CloseQuery(int modalResult) override;
  virtual void FormShow();
  // The help context of the Help button (0: the contents).
  virtual int HelpContext() const { return 0; }

public slots:
  void XbtnClick();
  void GrpBtnClick();
  void YbtnClick();  // add (the box plot's)
  void ExcludeYbtnClick();
  void SortListChkClick();
  void CancelBtnClick() { Cancelled = true; CancelClick(); }
  // Shows the help at the dialog's HelpContext.
  void HelpBtnClick();

protected:
  // The controls of the derived form; absent ones stay null.
  struct TParts {
    QListWidget *VarList = nullptr, *DateList = nullptr, *XList = nullptr, *Ylist = nullptr, *Zlist = nullptr,
                *GrpList = nullptr, *LabelList = nullptr;
    QPushButton *XBtn = nullptr, *Ybtn = nullptr, *ExcludeYbtn = nullptr, *ZBtn = nullptr,
                *EXcludeZBtn = nullptr, *GrpBtn = nullptr, *LabelBtn = nullptr, *HelpBtn = nullptr;
    QCheckBox* SortListChk = nullptr;
    QLabel* DateVarLabel = nullptr;
  } P;
  enum TCheck { ckNone, ckNumeric, ckDate };
  // Called by the derived form's constructor once P is set: declares the
  // buttons' rules.
  void BindButtons();
  TCheck XCheck = ckNumeric;
  bool DateChoice = false;     // the date part of FormShow (season and CuSum plots)
  bool YToggle = false;        // Ybtn fills a one-entry list (season plot)
  bool NeedX = true;           // the choice needs an X entry
  bool SelectAfterRemove = true;  // remove buttons then select entry 0
  bool GroupOnlyOnClose = false;  // GroupColumn taken only when closing
  const char* IncompleteMessage = "No variables selected for scatter plot";

  bool Passes(TCheck check, const QListWidget* source, int index) const;
  // The toggle button of a one-entry target fed from source.
  void Toggle(QListWidget* source, QListWidget* target, TCheck check);
  void Add(QListWidget* target);
  void Remove(QListWidget* target);
  // Called first by the close query (the season plot's annual check).
  virtual void BeforeCloseCheck() {}
  virtual void TakeColumns();
};

class TScatterplotDlg : public TPlotVariablesDlg, public Ui::TScatterplotDlg {
  Q_OBJECT
public:
  explicit TScatterplotDlg(QWidget* parent = nullptr);
  int HelpContext() const override { return 170; }
  int LabelColumn = -1;  // grid column of the label entry, taken at close

public slots:
  void YBtnClick() { Add(P.Ylist); }
  void ZBtnClick() { Add(P.Zlist); }
  void EXcludeZBtnClick() { Remove(P.Zlist); }
  void LabelBtnClick() { Toggle(P.VarList, P.LabelList, ckNone); }

protected:
  void TakeColumns() override;
};

class TCuSumPlotDlg : public TPlotVariablesDlg, public Ui::TCuSumPlotDlg {
  Q_OBJECT
public:
  explicit TCuSumPlotDlg(QWidget* parent = nullptr);
  int HelpContext() const override { return 174; }
public slots:
  void YBtnClick() { Add(P.Ylist); }
};

class TBoxPlotDlg : public TPlotVariablesDlg, public Ui::TBoxPlotDlg {
  Q_OBJECT
public:
  explicit TBoxPlotDlg(QWidget* parent = nullptr);
  int HelpContext() const override { return 176; }
};

class TSeasonPlotDlg : public TPlotVariablesDlg, public Ui::TSeasonPlotDlg {
  Q_OBJECT
public:
  explicit TSeasonPlotDlg(QWidget* parent = nullptr);
  // With seasons per year the seasonal page, annual data the deseasonalised one.
  int HelpContext() const override { return NumberofSeasons->isEnabled() ? 169 : 184; }
  int NumberofSeasonsIndex() const;
  void SetNumberofSeasonsIndex(int index);
  // The season definition of the shared season dialog.
  void GetSeasons(TDynamicIntegerArray& seasons) const;
  void FormShow() override;

public slots:
  void YBtnClick() { Toggle(P.VarList, P.Ylist, ckNumeric); }
  void NumberofSeasonsClick();
  void StartMonthChange() { NumberofSeasonsClick(); }
  void Button3Click();

protected:
  void BeforeCloseCheck() override;
};

extern TScatterplotDlg* ScatterplotDlg;
extern TSeasonPlotDlg* SeasonPlotDlg;
extern TCuSumPlotDlg* CuSumPlotDlg;
extern TBoxPlotDlg* BoxPlotDlg;
