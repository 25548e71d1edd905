#pragma once
// The borderless start-up screen, centred, shown while the forms are made.
#include <QWidget>

#include "ui_Splashscreen.h"

class TSplashscreen : public QWidget, public Ui::TSplashscreen {
  Q_OBJECT
public:
  explicit TSplashscreen(QWidget* parent = nullptr);
};

extern TSplashscreen* Splashscreen;
