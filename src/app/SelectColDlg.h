#pragma once
// The column-and-row chooser of the search for non-numeric values; made
// for each search and freed at its end.
#include "QtModalUI.h"
#include "ui_SelectColDlg.h"

class TSelectColDlg : public TDialogForm, public Ui::TSelectColDlg {
  Q_OBJECT
public:
  explicit TSelectColDlg(QWidget* parent = nullptr);
};
