#pragma once
// The detection-level dialog: how far above an upper (">") and below a
// lower ("<") detection limit a censored value is taken, in percent. The
// lower percentage stays within 0 to 99, so "<x" never turns into a zero or
// negative value.
#include "QtModalUI.h"
#include "ui_DetectDlg.h"

class TDetectDlg : public TDialogForm, public Ui::TDetectDlg {
  Q_OBJECT
public:
  explicit TDetectDlg(QWidget* parent = nullptr);
};

extern TDetectDlg* DetectDlg;
