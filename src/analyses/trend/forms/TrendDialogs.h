/*
 * Joins each of three generated form layouts to the shared behaviour of TTrendOptionsDlg; the
 * derived classes add just a constructor, which builds the widgets and binds them to the base
 * class.
 */
#pragma once
// The three forms of the trend option dialog design (TrendOptionsDlg.h).
#include "TrendOptionsDlg.h"
#include "ui_AutoCorrelationDlg.h"
#include "ui_KendallDlg.h"
#include "ui_MannKendallDlg.h"

class TMannKendallDlg : public TTrendOptionsDlg, public Ui::TMannKendallDlg {
  Q_OBJECT
public:
  explicit TMannKendallDlg(QWidget* parent = nullptr);
};

class TKendallDlg : public TTrendOptionsDlg, public Ui::TKendallDlg {
  Q_OBJECT
public:
  explicit TKendallDlg(QWidget* parent = nullptr);
};

class TAutoCorrelationDlg : public TTrendOptionsDlg, public Ui::TAutoCorrelationDlg {
  Q_OBJECT
public:
  explicit TAutoCorrelationDlg(QWidget* parent = nullptr);
};
