#pragma once
// The Kruskal-Wallis dialog: the variables, the grouping variable or split
// date, the by-group variable, and the false-discovery-rate adjustment.
#include "SampleListsDlg.h"
#include "ui_KruskalDlg.h"

class TKruskalDlg : public TSampleListsDlg, public Ui::TKruskalDlg {
  Q_OBJECT
public:
  explicit TKruskalDlg(QWidget* parent = nullptr);
  bool FormCloseQuery() override;

public slots:
  void chkFdRClick() override;
};

extern TKruskalDlg* KruskalDlg;
