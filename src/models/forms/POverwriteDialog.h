#pragma once
// The model-library prompt of Save model when the chosen file exists: Yes
// adds the library's models to the list, Overwrite (result No) replaces the
// file, Cancel ends the command.
#include "QtModalUI.h"

namespace Ui {
class TPOverwriteDialog;
}

class TPOverwriteDialog : public TDialogForm {
  Q_OBJECT
public:
  explicit TPOverwriteDialog(QWidget* parent = nullptr);
  ~TPOverwriteDialog() override;

public slots:
  void YesBtnClick();
  void OverwriteBtnClick();

private:
  Ui::TPOverwriteDialog* ui;
};
