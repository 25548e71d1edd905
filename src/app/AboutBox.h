#pragma once
// Help > About: product name, version and credits; OK closes it. A fresh
// box is made for every showing.
#include "QtModalUI.h"
#include "ui_AboutBox.h"

class TAboutBox : public TDialogForm, public Ui::TAboutBox {
  Q_OBJECT
public:
  explicit TAboutBox(QWidget* parent = nullptr);
};

extern TAboutBox* AboutBox;
