#pragma once
// The option dialogs of the seasonally adjusted commands: the trend test
// and the seasonal variation plot share TSeasonTrendDlg, the equivalence
// test of two sets has TSeasonallyAdjustedEquivalenceDlg. Both are made at
// start-up and keep their choices; both hand the season definition to the
// shared season dialog (SeasonDlg) and read it back from there. The reports
// read the bounds, alpha and first month again whenever they run.
#include "PlotDialogs.h"
#include "ui_SeasonTrendDlg.h"
#include "ui_SeasonallyAdjustedEquivalenceDlg.h"

class QComboBox;

// The season part the two dialogs share: a first-month box whose every
// change makes the definition 12 seasons, all included, from that month,
// and "Advanced", which opens the season dialog itself.
class TSeasonalOptionsDlg : public TPlotVariablesDlg {
  Q_OBJECT
public:
  explicit TSeasonalOptionsDlg(QWidget* parent = nullptr) : TPlotVariablesDlg(parent) {}

  // Read at close with OK: 0 when not given.
  double UpperBound = 0;
  double LowerBound = 0;
  bool BoundsArePercent = false;  // both bounds were typed with "%"

  // The season definition of the season dialog.
  void GetSeasons(TDynamicIntegerArray& seasons) const;
  // The first month of the season year, 1 = January.
  int FirstMonth() const;
  double Alpha() const;

public slots:
  void StartMonthChange();
  void Button3Click();

protected:
  QComboBox* Month = nullptr;
  TRealEdit* AlphaEdit = nullptr;
};

class TSeasonTrendDlg : public TSeasonalOptionsDlg, public Ui::TSeasonTrendDlg {
  Q_OBJECT
public:
  explicit TSeasonTrendDlg(QWidget* parent = nullptr);
  int HelpContext() const override { return 184; }
  void FormShow() override;
  bool CloseQuery(int modalResult) override;

public slots:
  void YBtnClick() { Toggle(P.VarList, P.Ylist, ckNumeric); }
};

class TSeasonallyAdjustedEquivalenceDlg : public TSeasonalOptionsDlg, public Ui::TSeasonallyAdjustedEquivalenceDlg {
  Q_OBJECT
public:
  explicit TSeasonallyAdjustedEquivalenceDlg(QWidget* parent = nullptr);
  int HelpContext() const override { return 186; }
  bool CloseQuery(int modalResult) override;

  // After the lists were filled: VarList offers every column, the date
  // columns too, in column order, so that a date column can define the two
  // sets (split at a date); the picker starts disabled.
  void OfferDateSets(const TStringList& columnList);
  // While the set-defining column is a date column: its two sets are the
  // rows dated at or before SplitDate and those after it.
  bool DateSplit() const;
  TDateTime SplitDate() const;
  void SetSplitDate(TDateTime date);

public slots:
  void DBtnClick() { XbtnClick(); }
  void IncludeXBtnClick() { Toggle(P.VarList, XList, ckNumeric); }
  void YBtnClick();
};

extern TSeasonTrendDlg* SeasonTrendDlg;
extern TSeasonallyAdjustedEquivalenceDlg* SeasonallyAdjustedEquivalenceDlg;
