#pragma once
// The GAM command's model: the response, the predictors with their degrees
// of freedom or categorical type, an optional weight and binomial
// denominator, the family and link, the constant, the overdispersion
// estimate and the subset search; and TGAMCriteria, the convergence
// thresholds and iteration limits. Both are made once at start-up and keep
// their contents between uses. Its lists are TVariableLists entries;
// IsCategorical and PredictorDF run parallel to Xlist.
#include <vector>

#include "DataChanged.h"
#include "DataSet.h"
#include "QtModalUI.h"
#include "VariableLists.h"

class QListWidget;
namespace Ui {
class TGamsDlg;
class TGAMCriteria;
}

class TGamsDlg : public TDialogForm, public TVariableLists {
  Q_OBJECT
public:
  explicit TGamsDlg(QWidget* parent = nullptr);
  ~TGamsDlg() override;
  Ui::TGamsDlg* Form() const { return ui; }

  TDataChangedFlag DataChanged;
  TColumnKinds Kinds;  // of the data set, set by the command before showing
  bool TypeChangeEnabled = false;
  std::vector<bool> IsCategorical;
  std::vector<int> PredictorDF;
  double LocalScoringThreshold = 1e-5;
  double BackfittingThreshold = 1e-5;
  int LocalScoringIterations = 30;
  int BackfittingIterations = 40;

  // True for a column that is neither numeric nor a date: a factor.
  bool IsTextColumn(int column) const;

  // Shows the dialog as it was left: the family's controls enabled by it,
  // the link chosen kept (a family's click chooses its usual link).
  void BeforeShow() override;
  // Back to their defaults, with the variables on other data: overdispersion
  // (unchecked, Pearson Chi2) and the subset search (neither, size 0).
  // The model type, its link and the constant stay.
  void ResetDataOptions();
  // Refuses OK without a response or predictor ("No variables selected for
  // analysis") and without a numerical predictor ("A numeric variable must
  // be included in the analysis"); both may be shown.
  bool CloseQuery(int modalResult) override;

public slots:
  void IncludeXBtnClick();
  void ExcludeXBtnClick();
  void IncludeYBtnClick();
  void ExcludeYBtnClick();
  void XlistClick();
  void DFEditChange();
  void PredictorBtnClick();
  void FactorBtnClick();
  void FamilyBtnClick();
  void OverdispersionChkClick();
  void SortListChkClick();
  void StepwiseChkClick();
  void Button1Click();
  void OKBtnClick();
  void CancelBtnClick();
  void BitBtn1Click();

  // The move buttons by their rules, then the subset size, the degrees of
  // freedom and the predictor type, which follow the predictors.
  void SetButtons() override;

private:
  void SetDFControls(bool enabled);
  Ui::TGamsDlg* ui;
};

class TGAMCriteria : public TDialogForm {
  Q_OBJECT
public:
  explicit TGAMCriteria(QWidget* parent = nullptr);
  ~TGAMCriteria() override;
  Ui::TGAMCriteria* Form() const { return ui; }
  // Remembers the four values shown.
  // Shows the dialog as it was left: the family's controls enabled by it,
  // the link chosen kept (a family's click chooses its usual link).
  void BeforeShow() override;
  // Back to their defaults, with the variables on other data: overdispersion
  // (unchecked, Pearson Chi2) and the subset search (neither, size 0).
  // The model type, its link and the constant stay.
  void ResetDataOptions();
  // Escape cancels as the button does.
  void reject() override;

public slots:
  void CancelBtnClick();

private:
  Ui::TGAMCriteria* ui;
  double Threshold1 = 0, Threshold2 = 0;
  int Iterations1 = 0, Iterations2 = 0;
};

extern TGamsDlg* GamsDlg;
extern TGAMCriteria* GAMCriteria;
